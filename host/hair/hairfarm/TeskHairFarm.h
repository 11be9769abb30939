// The Hair Farm bridge's classes, on the hair bridge kit: TeskHairFarmMod,
// the modifier a user puts on a Hair Farm object's stack (any object's
// stack: its input is every object), which, while Tesk renders, keeps one
// render-only node per hair object of the Hair Farm object as a child of
// the hair node (the hair node itself stays where it is); TeskHairFarmGeom,
// the render-only geometry object of such a node, which knows its hair
// object by index; and TeskHairFarmInstanceStatic, whose frame imports the
// hair through importHairFarmHair (velocity channels: the node's transform
// 8 ticks later kept too), whose box grows by each vertex's width and whose
// primitive goes at every frame's end. A frame in which the hair node holds
// no Hair Farm hair renders none of it, with one warning naming the node.
// The moving instance is the kit's. Descriptors are static objects of the
// library; the hooks on the main thread, the instances on the render thread.
#pragma once
#include "host/hair/bridge/HairBridgeInstance.h"
#include "host/hair/bridge/HairBridgeModifier.h"
#include "platform/host/sdk/ClassDesc2.h"

#include <memory>

class TeskHairFarmGeom;

namespace TUtils {

class TeskHairFarmInstanceStatic : public HairBridgeInstanceStatic {
public:
  TeskHairFarmInstanceStatic() { boxGrowth = HairBoxGrowth::byWidths; }
  void frameBegin(TimeValue t, TeskCore* core) override;
  // The frame's primitive is deleted.
  void frameEnd(TeskCore* core) override;
  void renderEnd(TeskCore* core) override;
};

using TeskHairFarmInstanceBase = HairBridgeInstance;
using TeskHairFarmInstanceMoving = HairBridgeInstanceMoving;
using TeskHairFarmPrimitiveStatic = HairBridgePrimitiveStatic;
using TeskHairFarmPrimitiveMoving = HairBridgePrimitiveMoving;

}  // namespace TUtils

// The most render-only nodes one Hair Farm object gets (one a hair object).
inline constexpr int maxHairFarmNodes = 4096;

class TeskHairFarmMod : public hairbridge::HairBridgeModifierOf<TeskHairFarmMod> {
public:
  TeskHairFarmMod();
  static ClassDesc2* classDesc();
  static Class_ID classID() { return Class_ID(0x4C0905AF, 0x688B5AF8); }
  Class_ID ClassID() override { return classID(); }
  void GetClassName(CStr& s) override { s = CStr("TeskHairFarmMod"); }
  Class_ID InputType() override { return defObjectClassID(); }
  Class_ID geometryClassID() override;

  // One node a hair object of the hair node's Hair Farm object at the
  // host's current time, each a child of the hair node; none when the
  // node's object holds no Hair Farm hair.
  void bridge(Interface* ip, INode* hair) override;
  // The node array of the last pre-render hook, also an empty one (no hair
  // objects), goes after the render, so that the next render starts anew.
  bool bridged() const override { return bridgeNodes != nullptr; }
  // Deletes the nodes and the array (bridgeCount keeps its value).
  void unbridge(Interface* ip) override;

  std::unique_ptr<INode*[]> bridgeNodes;  // null outside renders
  int bridgeCount = 0;
};

class TeskHairFarmGeom : public TUtils::HairBridgeGeom {
public:
  TeskHairFarmGeom();
  static ClassDesc2* classDesc();
  static Class_ID classID() { return Class_ID(0x0AA12182, 0x108E2990); }
  Class_ID ClassID() override { return classID(); }
  void GetClassName(CStr& s) override { s = CStr("TeskHairFarmGeometry"); }
  TUtils::HairBridgeInstance* makeInstance(bool moving) override;

  int hairIndex = -1;  // which hair object of the hair node's Hair Farm object
};
