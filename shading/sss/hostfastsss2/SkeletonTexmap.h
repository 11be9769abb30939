// The host material "TeskFastSSS2" (class SkeletonTexmap of the library
// teskfastsss22011) on the kit's material shell: the fast SSS2 subsurface
// material, rendered by the renderer through TRenderMtl. Its update copies
// the block (FastSSS2ParamBlockDesc) and the texture slots and runs the
// scattering parameters' first stage (the host's master scale as unit);
// at render time it lends the renderer one pooled FastSSS2ComplexBSDF per
// shading point inside a BumpBRDFSampler, set up from the copies and the
// slots' maps evaluated at the host shade context. The pre-pass map is the
// kit's SSSLightMap (computed each frame, autosaved per frame in mode 1,
// read from the frame's file in mode 2; never a file for a material-editor
// render), shared with materials of the same prepass_id through the
// renderer's SSSPrepassID registry.
//
// Ownership: the block is reference 0; pools, map, medium, registry and
// channel list are members, built by renderBegin and freed by renderEnd.
// Threads: host operations and the render brackets on the main thread;
// newBSDF/deleteBSDF on every render thread at once, each touching only
// its thread's pool and reading the copies, which change only at Update.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/CriticalSection.h"
#include "framework/base/Table.h"
#include "host/framework/SkeletonMtl.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/materials/framework/BumpBRDFSampler.h"
#include "shading/sss/FastSSS2ComplexBSDF.h"
#include "shading/sss/FastSSS2Volume.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSPrepassID.h"
#include "shading/sss/hostfastsss2/FastSSS2Params.h"
#include "shading/sss/hostfastsss2/FastSSS2Slots.h"

namespace fastsss2 {

// The host's asset type of a pre-pass map file.
constexpr int kPrepassAssetType = 7;
// The pre-pass file dialog's buffer, in characters with the terminating zero.
constexpr int kFileBufferChars = 512;
// The table steps of the registry and the channel list.
constexpr int kRenderChannelStep = 100;
// `single_scatter` "Raytraced (refractive)": the raytraced mode through the
// material's medium.
constexpr int kSingleScatterRefractive = 3;
// The slot numbers the render time reads.
enum FastSSS2SlotIndex : int {
  slotBump = 0, slotSSSColor, slotScatterColor, slotScatterRadius, slotDiffuseColor, slotDiffuseAmount,
  slotSpecularColor, slotSpecularAmount, slotGlossiness, slotOverallColor, slotDisplacement,
};

// What the core receives per shading point: the bump wrapper over the
// layered BSDF (the bump part first, so that the pool finds the element
// from the BSDF it lent).
struct BumpedFastSSS2BSDF : TUtils::BumpBRDFSampler {
  TUtils::FastSSS2ComplexBSDF layered;
};

// The values the update copies from the block (at the update's time).
struct FastSSS2Copies {
  float scatter_radius = 1, scale = 1, IOR = 1.3f, diffuse_amount = 0, specular_amount = 1;
  float specular_glossiness = 1, phase_function = 0, prepass_LOD_threshold = 2, prepass_blur = 1;
  float interpolation_accuracy = 1, cutoff_threshold = 0.01f;
  int single_scatter_subdivs = 8, prepass_rate = -1, single_scatter = 1, front_lighting = 1, back_lighting = 1;
  int scatter_gi = 0, specular_subdivs = 8, trace_reflections = 1, reflection_depth = 5, refraction_depth = 5;
  int prepass_id = 0, prepass_mode = 0;
  Color sub_surface_color{0.5f, 0.5f, 0.5f}, scatter_color{0.5f, 0.5f, 0.5f}, diffuse_color{0.5f, 0.5f, 0.5f};
  Color specular_color{1, 1, 1}, overall_color{1, 1, 1};
};

class SkeletonTexmap : public hostkit::SkeletonMtl<SkeletonTexmap, FastSSS2SlotDef, kFastSSS2Slots> {
public:
  static constexpr const FastSSS2SlotDef (&kSlots)[kFastSSS2Slots] = kFastSSS2SlotDefs;
  static constexpr int kDisplacementSlot = slotDisplacement;
  static ClassDesc2* classDesc();

  SkeletonTexmap();
  ~SkeletonTexmap() override;

  // Host operations.
  void Update(TimeValue t, Interval& valid) override;
  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  Color GetDiffuse(int, BOOL) override;
  void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;

  // TRenderMtl (newBSDF is the renderer's BSDF request, deleteBSDF its release).
  void renderBegin(TimeValue t, TUtils::TeskRenderer* renderer) override;
  void renderEnd(TUtils::TeskRenderer* renderer) override;
  TUtils::BSDFSampler* newBSDF(TUtils::TeskContext& rc, int flags) override;
  void deleteBSDF(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) override;
  void addRenderChannel(int channel) override { renderChannels.append(channel); }

  // The medium's coefficients at a point (FastSSS2Volume): the target
  // reflectance and the mean free path in centimetres.
  void sssVolumeColors(const TUtils::TeskContext& rc, TUtils::Color& target, TUtils::Color& meanFreePath) const;
  float sssUnitFactor() const { return unit; }

  // The parameter copies, the unit factor (centimetres per scene unit over
  // `scale`) and the host's master scale in metres.
  const FastSSS2Copies& copies() const { return copy; }
  float unitFactor() const { return unit; }
  TUtils::SSSLightMap& lightMapRecord() { return lightMap; }
  const FastSSS2Slot& slotState(int i) const { return slots[i]; }
  int lentBSDFs(int thread) const { return bsdfPools.inUse(thread); }
  const TUtils::Table<int>& channels() const { return renderChannels; }
  const TUtils::CharString& resolvedFileName() const { return prepassFileName; }

  // The name messages give the material: its own, else its class's.
  const char* messageName() const { return GetName().isNull() ? classDesc()->ClassName() : GetName().data(); }

  // The rollouts the dialog has open (null: closed), by map.
  IParamMap2* openRollout[kFastSSS2Maps] = {};

private:
  // The scatter colours at the point (18.109's order): overall O, target
  // Rd = sss colour O, the mean free path (scatter colour by the radius).
  void scatterColors(ShadeContext* sc, TUtils::Color& overall, TUtils::Color& target,
                     TUtils::Color& meanFreePath) const;
  // A colour slot over `base` (the map's colour clamped below at 0 and its
  // alpha to 0..1, by the multiplier), a float slot over `base`.
  TUtils::Color slotColor(ShadeContext* sc, int slot, const Color& base) const;
  float slotFloat(ShadeContext* sc, int slot, float base) const;

  TUtils::PerThreadPools<BumpedFastSSS2BSDF> bsdfPools;
  TUtils::SSSLightMap lightMap;
  TUtils::FastSSS2Volume<SkeletonTexmap> volume;
  TUtils::SSSPrepassID prepassId;
  TUtils::Table<int> renderChannels{kRenderChannelStep};
  TUtils::MaterialFrameSwitches frame;
  FastSSS2Copies copy;
  FastSSS2Slot slots[kFastSSS2Slots];
  TUtils::CharString prepassFileName;
  TUtils::CriticalSection lock;
  float unit = 100, masterScale = 1;
  bool iorWarned = false;
};

}  // namespace fastsss2
