// The host material "TeskFastSSS" (class SkeletonTexmap of the library
// teskfastsss2011) on the kit's material shell: the older fast subsurface
// material of three coloured layers (shallow, deep, back), computed per
// point ("Naive") or from two irradiance pre-pass maps ("Fast"). Its update
// copies the block (FastSSSParamBlockDesc) into the render state
// (FastSSSMaterial), which lends the renderer one pooled FastSSSBSDF per
// shading point.
//
// Ownership: the block is reference 0; the render state is a member, its
// pools and map registrations made by renderBegin and freed by renderEnd.
// Threads: host operations and the render brackets on the main thread;
// newBSDF/deleteBSDF on every render thread at once, reading the copies,
// which change only at Update.
#pragma once
#include "framework/base/CriticalSection.h"
#include "host/framework/SkeletonMtl.h"
#include "shading/sss/hostfastsss/FastSSSBSDF.h"
#include "shading/sss/hostfastsss/FastSSSParams.h"

namespace fastsss {

class SkeletonTexmap : public hostkit::SkeletonMtl<SkeletonTexmap, FastSSSSlotDef, kFastSSSSlots> {
public:
  static constexpr const FastSSSSlotDef (&kSlots)[kFastSSSSlots] = kFastSSSSlotDefs;
  static constexpr int kDisplacementSlot = -1;
  static ClassDesc2* classDesc();

  SkeletonTexmap();
  ~SkeletonTexmap() override;

  // Host operations.
  void Update(TimeValue t, Interval& valid) override;
  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  ::Color GetDiffuse(int, BOOL) override;
  CStr GetSubTexmapSlotName(int i) override { return CStr(slotInRange(i) ? kFastSSSSlotDefs[i].name : ""); }
  // The three colour maps' requirements when on; the bump map is not asked.
  ULONG Requirements(int subMtlNum) override;

  // TRenderMtl (newBSDF is the renderer's BSDF request, deleteBSDF its release).
  void renderBegin(TimeValue t, TUtils::TeskRenderer* renderer) override;
  void renderEnd(TUtils::TeskRenderer* renderer) override;
  TUtils::BSDFSampler* newBSDF(TUtils::TeskContext& rc, int flags) override;
  void deleteBSDF(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) override { state.giveBack(rc, bsdf); }
  void addRenderChannel(int channel) override { state.renderChannels.append(channel); }

  const FastSSSValues& copies() const { return state.v; }
  const FastSSSMaterial& renderState() const { return state; }
  int lentBSDFs(int thread) const { return state.pools.inUse(thread); }

  // The name messages give the material: its own, else its class's.
  const char* messageName() const { return GetName().isNull() ? classDesc()->ClassName() : GetName().data(); }

private:
  FastSSSMaterial state;
  TUtils::CriticalSection lock;
  bool subdivsWarned = false;
};

}  // namespace fastsss
