// The Ornatrix bridge's host classes: TeskOrnatrixMod, the modifier a user
// puts on an Ornatrix hair object's stack (the hair bridge modifier with
// Ornatrix's hooks: the curve evaluator bound before a render and forgotten
// after), and TeskOrnatrixGeom, the render-only geometry object of the
// temporary node, whose render instances import the hair through
// importOrnatrixHair. Descriptors are static objects of the library; main
// thread.
#pragma once
#include "host/hair/bridge/HairBridgeInstance.h"
#include "host/hair/bridge/HairBridgeModifier.h"
#include "platform/host/sdk/ClassDesc2.h"

namespace TUtils {
using TeskOrnatrixInstanceBase = HairBridgeInstance;
using TeskOrnatrixInstanceStatic = HairBridgeInstanceStatic;
using TeskOrnatrixInstanceMoving = HairBridgeInstanceMoving;
using TeskOrnatrixPrimitiveStatic = HairBridgePrimitiveStatic;
using TeskOrnatrixPrimitiveMoving = HairBridgePrimitiveMoving;
}  // namespace TUtils

// What a failed import reports.
inline constexpr const char* ornatrixImportError =
    "Error during obtaining Ornatrix hairs, may be rendered incorrectly or not at all.";

class TeskOrnatrixMod : public hairbridge::HairBridgeModifierOf<TeskOrnatrixMod> {
public:
  TeskOrnatrixMod();
  static ClassDesc2* classDesc();
  static Class_ID classID() { return Class_ID(0x5a683bac, 0x69585e1e); }
  Class_ID ClassID() override { return classID(); }
  void GetClassName(CStr& s) override { s = CStr("TeskOrnatrixMod"); }
  Class_ID InputType() override;
  Class_ID geometryClassID() override;
  void beforeRender() override;
  void afterRender() override;
};

class TeskOrnatrixGeom : public TUtils::HairBridgeGeom {
public:
  TeskOrnatrixGeom();
  static ClassDesc2* classDesc();
  static Class_ID classID() { return Class_ID(0x1ad95d8a, 0x39b46c74); }
  Class_ID ClassID() override { return classID(); }
  void GetClassName(CStr& s) override { s = CStr("TeskOrnatrixGeometry"); }
};
