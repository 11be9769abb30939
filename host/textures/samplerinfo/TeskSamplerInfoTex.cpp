/*
 * Caches the block's settings in Update and evaluates them in EvalColor, which never reads the
 * block itself. The validity interval links the two: a change notice, Reset or Clone sets it to
 * NEVER, and the next Update then reads the block again. Update therefore has to run before
 * evaluation.
 */
#include "host/textures/samplerinfo/TeskSamplerInfoTex.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/RemapDir.h"

TeskSamplerInfoTex::TeskSamplerInfoTex() { classDesc()->MakeAutoParamBlocks(this); }

Class_ID TeskSamplerInfoTex::ClassID() { return classDesc()->ClassID(); }

void TeskSamplerInfoTex::SetReference(int, RefTargetHandle t) {
  // Null clears the block; an object of another superclass is ignored.
  if (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) pblock = static_cast<IParamBlock2*>(t);
}

void TeskSamplerInfoTex::Update(TimeValue t, Interval& valid) {
  if (pblock && !validity.InInterval(t)) {
    // Every time up to t holds until something changes.
    validity.Set(TIME_NegInfinity, t);
    // With the Relative frame, the read can narrow the interval to the span over which the node's
    // transform holds.
    settings.read(pblock, t, &validity);
  }
  valid &= validity;
}

Interval TeskSamplerInfoTex::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  Update(t, scratch);
  return validity;
}

void TeskSamplerInfoTex::Reset() {
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

AColor TeskSamplerInfoTex::EvalColor(ShadeContext& sc) {
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  const Point3 v = samplerInfoValue(sc, settings);
  return AColor(v.x, v.y, v.z, 1.0f);
}

RefResult TeskSamplerInfoTex::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  validity = NEVER;
  if (target == pblock && pblock && rollout) {
    const ParamID changed = pblock->LastNotifyParamID();
    rollout->Invalidate(changed);
    if (changed == si_type || changed == si_coord_system) {
      Interface* core = GetCOREInterface();
      applySamplerInfoEnableRule(rollout, pblock, core ? core->GetTime() : 0);
    }
  }
  return REF_SUCCEED;
}

ReferenceTarget* TeskSamplerInfoTex::Clone(RemapDir& remap) {
  auto* copy = new TeskSamplerInfoTex;
  *static_cast<MtlBase*>(copy) = *static_cast<MtlBase*>(this);
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  // The copy's settings are not cloned, so its first Update has to read the new block.
  copy->validity = NEVER;
  BaseClone(this, copy, remap);
  return copy;
}
