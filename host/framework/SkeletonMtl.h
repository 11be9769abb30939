// SkeletonMtl: the shell of a renderer material for the host on the kit's
// plain shell (interfaces, chunk 0x4000, cloning through the remap
// directory): one parameter block as reference 0 and sub-animatable 0; the
// block's texture slots (Final::kSlots, SlotCount records of a map
// parameter, its switch and its multiplier over 100) as sub-texture maps
// and sub-animatables 1..n; TRenderMtl for the renderer (GetInterface
// 0x13072005); the render brackets (a material-editor render noted); a
// validity that runs the update; a reset to the block's defaults; the
// requirements and displacement of the displacement slot
// (Final::kDisplacementSlot, -1: none). Final supplies classDesc(), the
// slot table and Update. Its host Shade has the renderer shade the point
// and keeps the shade context meanwhile for the renderer's BSDF request on
// the same thread (hostShadeContext).
//
// Objects on the host heap; host operations on the main thread, Shade and
// the TRenderMtl BSDF calls on the render threads at once.
#pragma once
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/TRenderMtl.h"


namespace hostkit {

// The host shade context of the calling render thread's Shade, or null
// outside one.
ShadeContext*& hostShadeContext();

// Slot: the slot record of Final::kSlots (name, texmap, on, multiplier).
template <class Final, class Slot, int SlotCount>
class SkeletonMtl : public SkeletonShell<Mtl>, public TUtils::TRenderMtl {
public:
  static constexpr int kSlotCount = SlotCount;

  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return Final::classDesc()->ClassID(); }
  void GetClassName(CStr& s) override { s = CStr(Final::classDesc()->ClassName()); }

  using SkeletonShell<Mtl>::GetInterface;
  void* GetInterface(ULONG id) override {
    if (id == TUtils::I_TRENDERMTL) return static_cast<TUtils::TRenderMtl*>(this);
    return SkeletonShell<Mtl>::GetInterface(id);
  }

  // References, parameter blocks and sub-animatables.
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  int NumSubs() override { return kSlotCount + 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? static_cast<Animatable*>(pblock) : GetSubTexmap(i - 1); }
  CStr SubAnimName(int i) override { return i == 0 ? CStr("Params") : GetSubTexmapSlotName(i - 1); }

  // Sub-texture maps: the slots' map parameters at time 0.
  int NumSubTexmaps() override { return kSlotCount; }
  Texmap* GetSubTexmap(int i) override { return slotInRange(i) && pblock ? pblock->GetTexmap(slot(i).texmap, 0) : nullptr; }
  void SetSubTexmap(int i, Texmap* m) override {
    if (slotInRange(i) && pblock) pblock->SetValue(slot(i).texmap, 0, m);
  }
  int SubTexmapOn(int) override { return 1; }
  CStr GetSubTexmapSlotName(int i) override { return CStr(slotInRange(i) ? slot(i).name : "???"); }

  // Validity, reset and the render brackets.
  Interval Validity(TimeValue t) override {
    Interval scratch = FOREVER;
    this->Update(t, scratch);
    return valid;
  }
  void Reset() override {
    valid = NEVER;
    Final::classDesc()->Reset(this, TRUE, TRUE);
  }
  int RenderBegin(TimeValue, ULONG flags) override {
    inMaterialEditor = int(flags & 1);
    return 1;
  }
  int RenderEnd(TimeValue) override { return 1; }

  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new Final;
    cloneShellInto(copy, remap, pblock);
    copy->valid = NEVER;
    return copy;
  }

  // Requirements: the displacement slot's own, then every present map's
  // that is switched on.
  ULONG LocalRequirements(int) override { return displacing() ? MTLREQ_DISPLACEMAP : 0; }
  ULONG Requirements(int subMtlNum) override {
    ULONG r = LocalRequirements(subMtlNum);
    for (int i = 0; i < kSlotCount && pblock; i++)
      if (pblock->GetInt(slot(i).on, 0))
        if (Texmap* m = pblock->GetTexmap(slot(i).texmap, 0)) r |= m->Requirements(subMtlNum);
    return r;
  }
  float EvalDisplacement(ShadeContext& sc) override {
    if (!displacing()) return 0.0f;
    const Slot& d = slot(Final::kDisplacementSlot);
    return pblock->GetTexmap(d.texmap, 0)->EvalMono(sc) * pblock->GetFloat(d.multiplier, 0) / 100.0f;
  }
  Interval DisplacementValidity(TimeValue t) override {
    Interval v = FOREVER;
    if (Final::kDisplacementSlot < 0 || !pblock) return v;
    const Slot& d = slot(Final::kDisplacementSlot);
    int on = 0;
    float mult = 0;
    ReferenceTarget* map = nullptr;
    pblock->GetValue(d.on, t, on, v);
    pblock->GetValue(d.texmap, t, map, v);
    pblock->GetValue(d.multiplier, t, mult, v);
    if (on && map) v &= static_cast<Texmap*>(map)->Validity(t);
    return v;
  }

  // The viewport's colours and numbers but the diffuse colour.
  Color GetAmbient(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetSpecular(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetSelfIllumColor(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  float GetShininess(int, BOOL) override { return 0.0f; }
  float GetShinStr(int, BOOL) override { return 0.0f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}

  // The host's Shade: the G-buffer id on the context, then the renderer
  // shades the point with this material's BSDF.
  void Shade(ShadeContext& sc) override {
    if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
    ShadeContext*& current = hostShadeContext();
    ShadeContext* before = current;
    current = &sc;
    TUtils::TRenderMtl::shade(sc);
    current = before;
  }

  IParamBlock2* pblock = nullptr;  // reference 0
  Interval valid = NEVER;          // of the parameters the update copied
  int inMaterialEditor = 0;        // the render is the material editor's

protected:
  static bool slotInRange(int i) { return i >= 0 && i < kSlotCount; }
  static const Slot& slot(int i) { return Final::kSlots[i]; }
  // Whether the displacement slot is on, has a map and a multiplier not 0.
  bool displacing() {
    if (Final::kDisplacementSlot < 0 || !pblock) return false;
    const Slot& d = slot(Final::kDisplacementSlot);
    return pblock->GetInt(d.on, 0) && pblock->GetTexmap(d.texmap, 0) && pblock->GetFloat(d.multiplier, 0) != 0.0f;
  }
};

}  // namespace hostkit
