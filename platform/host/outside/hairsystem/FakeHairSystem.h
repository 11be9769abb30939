// A stand-in for the host's own hair system, as the hair loader meets it:
// its render effect (block 0: integer parameters 9, the helper switch, and
// 13, the export mode), its world-space modifier (block 0: integers 71, 73
// and 94, colours 74 and 96, material 72; or no block at all), its hair
// object class, and its published interface with ExportDRA (function 15),
// which records each call, writes a small file at the path it is given
// (backslashes as folder separators) and answers the scripted status or
// throws. The objects are plain host objects a test puts into a HostScene,
// or that a scene file makes through the host library hairsystemfake2011
// (FakeHairEffect, FakeHairModifier, FakeHairObject); the interface is
// registered while a FakeHairSystem lives. Main thread.
#pragma once
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/Effect.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/Object.h"

#include <string>
#include <vector>

namespace fakehair {

Class_ID hairObjectClass();
Class_ID hairModifierClass();
Class_ID hairEffectClass();
Interface_ID hairInterfaceID();
ClassDesc2* hairEffectDesc();
ClassDesc2* hairModifierDesc();
ClassDesc2* hairObjectDesc();

enum EffectParam : ParamID { e_helpers = 9, e_mode = 13 };
enum ModParam : ParamID { m_useMaterial = 71, m_material = 72, m_flagA = 73, m_colorA = 74, m_flagB = 94, m_colorB = 96 };
constexpr FunctionID exportDRAFunction = 15;

class HairEffect : public Effect {
public:
  // Without a block the effect answers no first parameter block.
  explicit HairEffect(bool withBlock = true);
  Class_ID ClassID() override { return hairEffectClass(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  int NumParamBlocks() override { return block ? 1 : 0; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  IParamBlock2* block = nullptr;
};

class HairModifier : public WSModifier {
public:
  explicit HairModifier(bool withBlock = true);
  Class_ID ClassID() override { return hairModifierClass(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  int NumParamBlocks() override { return block ? 1 : 0; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return block && block->ID() == id ? block : nullptr; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  IParamBlock2* block = nullptr;
};

// The evaluated object of a node that carries hair.
class HairObject : public GeomObject {
public:
  Class_ID ClassID() override { return hairObjectClass(); }
  void GetClassName(CStr& s) override { s = CStr("FakeHairObject"); }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  Interval ObjectValidity(TimeValue t) override { return FOREVER; }
};

// The published interface, registered as a core interface while it lives.
class FakeHairSystem : public FPStaticInterface {
public:
  FakeHairSystem();
  ~FakeHairSystem();
  struct Call {
    std::string path;
    int time = 0, mode = 0;
  };
  std::vector<Call> calls;
  int status = FPS_OK;     // what ExportDRA answers
  bool throws = false;     // ExportDRA throws instead

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

}  // namespace fakehair
