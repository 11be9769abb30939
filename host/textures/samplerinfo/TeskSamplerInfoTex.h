// The texture map "TeskSamplerInfoTex": no inputs; its colour is a
// geometric quantity of the shaded point (position, normal, reflection or
// refraction direction, or the coordinates of a map channel) in the world,
// object, camera or a chosen node's frame, as a signed vector or an
// unsigned colour (SamplerInfoValue.h), alpha 1. It reads only the host's
// generic shade context, so it evaluates under any renderer.
//
// Ownership: the map owns its block (reference 0, the only one). Threads:
// EvalColor and EvalMono on any number of render threads at once, reading
// the members Update cached; Update, Reset, NotifyRefChanged, Clone and the
// rollout on the host's main thread while nothing evaluates.
#pragma once
#include "host/framework/SkeletonTexmap.h"
#include "host/textures/samplerinfo/SamplerInfoValue.h"

class TeskSamplerInfoTex : public hostkit::SkeletonTexmap<> {
public:
  TeskSamplerInfoTex();
  static ClassDesc2* classDesc();

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskSamplerInfoTex"); }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "Params" : "???"); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  // Any reference index sets the block.
  void SetReference(int, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  AColor EvalColor(ShadeContext& sc) override;

  IParamBlock2* pblock = nullptr;
  IParamMap2* rollout = nullptr;  // the open rollout's parameter map, or null
  SamplerInfoSettings settings;   // read by the evaluation
  Interval validity = NEVER;
};
