// The dirt map "TeskDirt": at a renderer shading point it measures how much
// of the space around the point is hidden by nearby objects within
// `radius` (ambient occlusion about the normal in mode 0, reflection
// occlusion through a Phong, Blinn or Ward lobe in modes 1 to 3) with the
// shared occlusion sampler (shading/brdflib/DirtSampler.h) run by the
// core's adaptive sampler, and answers the blend of `occluded_color` and
// `unoccluded_color`. Its exclude list chooses the receivers, its
// result-affect list the occluders (TRenderTexmapInterface); both are
// turned into sorted render-id tables at every Update.
//
// Fixed answers: transparent black under any shade context but the
// renderer's, at ray depth 150, for a normal the bias cancels, for an
// excluded receiver and when the core gives no probe context; the
// unoccluded colour (alpha 1, or 0 with `affect_alpha`) for GI rays with
// `ignore_for_gi`. Results are kept per render thread by shading point and
// ray depth (the dirt textures' DirtCache), so a second evaluation at one
// point traces nothing; reflection modes also add the traced colour, the
// unoccluded colour and their ratio to render channels 102, 118 and 119.
//
// Ownership: the map owns its block (reference 0), the id tables and the
// caches. Threads: EvalColor on every render thread at once; the caches
// are made at the first evaluation after an Update or render bracket under
// a lock behind an atomic flag, then each thread uses only its own table.
// Everything else runs on the host's main thread while nothing renders.
#pragma once
#include "host/framework/OneBlock.h"
#include "host/framework/RenderIdList.h"
#include "host/textures/dirt/TRenderTexmapInterface.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "textures/standalone/dirt/DirtCache.h"

#include <atomic>
#include <mutex>

enum TeskDirtParam : ParamID {
  dirt_radius = 0,
  dirt_distribution = 1,
  dirt_subdivs = 2,
  dirt_unused3 = 3,
  dirt_unused4 = 4,
  dirt_unused5 = 5,
  dirt_ignore_for_gi = 6,
  dirt_consider_same_object_only = 7,
  dirt_falloff = 8,
  dirt_texmap_radius = 9,
  dirt_texmap_radius_on = 10,
  dirt_invert_normal = 11,
  dirt_occluded_color = 12,
  dirt_unoccluded_color = 13,
  dirt_texmap_occluded_color = 14,
  dirt_texmap_occluded_color_on = 15,
  dirt_texmap_occluded_color_multiplier = 16,
  dirt_texmap_unoccluded_color = 17,
  dirt_texmap_unoccluded_color_on = 18,
  dirt_texmap_unoccluded_color_multiplier = 19,
  dirt_texmap_radius_multiplier = 20,
  dirt_bias = 21,
  dirt_affect_alpha = 22,
  dirt_work_with_transparency = 23,
  dirt_mode = 24,
  dirt_environment_occlusion = 25,
  dirt_affect_reflection_elements = 26,
  dirt_reflection_glossiness = 27,
  dirt_texmap_reflection_glossiness = 28,
  dirt_texmap_reflection_glossiness_on = 29,
  dirt_texmap_reflection_glossiness_mult = 30,
};

// The measuring modes.
enum TeskDirtMode : int { dirtAmbient = 0, dirtPhong = 1, dirtBlinn = 2, dirtWard = 3 };

// The rollout's controls that code addresses: the two list buttons and
// the controls the mode enables.
enum TeskDirtControl : int {
  ctl_distribution = 104,
  ctl_reflection_glossiness = 123,
  ctl_affect_reflection_elements = 125,
  ctl_exclude_button = 142,
  ctl_result_affect_button = 143,
};

class TeskDirt : public hostkit::OneBlock<TRenderTexmapInterface> {
public:
  TeskDirt();
  ~TeskDirt() override;
  static ClassDesc2* classDesc();

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskDirt"); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "TeskDirt Parameters" : ""); }

  int NumSubTexmaps() override { return 4; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  int SubTexmapOn(int i) override;
  CStr GetSubTexmapSlotName(int i) override;

  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  void Reset() override;
  int RenderBegin(TimeValue t, ULONG flags = 0) override;
  int RenderEnd(TimeValue t) override;
  AColor EvalColor(ShadeContext& sc) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // Whether the rollout enables the controls of `param` in `mode`.
  static bool enabledInMode(ParamID param, int mode);
  // The lobe exponent of the reflection modes for glossiness g: −1 (a
  // mirror) above 0.999999, 1/(1 − g)^3.5 − 1 for Phong and Blinn,
  // 1/(1 − g)² − 1 for Ward.
  static float reflectionSpread(int mode, float g);

  IParamMap2* rollout = nullptr;  // the open rollout's parameter map, or null

  // The cached state, read by the evaluation.
  float radius = 10, distribution = 1, falloff = 0;
  int subdivs = 8;
  Point3 bias{0, 0, 0};
  int ignoreForGI = 1, considerSameObjectOnly = 0, invertNormal = 0, affectAlpha = 0, workWithTransparency = 0;
  int mode = dirtAmbient, environmentOcclusion = 0, affectReflectionElements = 1;
  float reflectionGlossiness = 1;
  Color occludedColor{0, 0, 0}, unoccludedColor{1, 1, 1};
  Texmap* radiusMap = nullptr;
  Texmap* occludedMap = nullptr;
  Texmap* unoccludedMap = nullptr;
  Texmap* glossinessMap = nullptr;
  float radiusMult = 1, occludedMult = 1, unoccludedMult = 1, glossinessMult = 1;
  Interval validity = NEVER;
  hostkit::RenderIdList receivers;  // from the exclude list
  hostkit::RenderIdList occluders;  // from the result-affect list

private:
  void initCaches(TUtils::TeskContext& rc);
  void freeCaches();
  void writeReflectionChannels(TUtils::TeskContext& rc, const TUtils::DirtResult& r) const;
  TUtils::DirtCache caches;
  std::atomic<bool> cachesReady{false};
  std::mutex cacheLock;
};
