// TexDirt: blends an occluded colour (`black_color`) and an unoccluded one
// (`white_color`) by how much of the space around a shading point is
// blocked within `radius`: rays about the (biased) normal in mode 0
// (ambient occlusion), about the mirror direction through a Phong, Blinn
// or Ward lobe in modes 1 to 3 (reflection occlusion, whose result may also
// go to the reflection render channels 102, 118 and 119). The rays are the
// shared occlusion sampler's (shading/brdflib/DirtSampler.h), their count
// `subdivs` squared, integrated by the core's adaptive sampler.
// `render_nodes` limits which nodes receive the effect and
// `affect_result_nodes` which nodes cast it, each excluding unless its
// inclusive flag is set; both are resolved to node identifiers on the
// frame's first look-up.
//
// Fixed answers: transparent black at ray depth 150 and for a normal that
// the bias cancels; the unoccluded colour without tracing on a frame the
// core renders interactively (EXT_RT_MODE), for a context with no surface
// hit to trace from, for GI rays with `ignore_for_gi` (a ray of kind
// rayKindGlossyMap, or one flagged rayFlagPassThrough or rayFlagGI), for a
// `mode` outside 0 to 3, with no samples (`subdivs` 0, or a pass-through
// ray), and when the core gives no probe context (depth limit). A negative
// `subdivs` and a `radius` that is not a finite number are said once per
// frame and their defaults used.
//
// The context fields it reads: rayresult.normal (shading normal),
// rayresult.backFace (the back side: `double_sided` flips the normal there;
// also the side index of the cache slot), sideCode (the surface-kind bits:
// a point on no side, 2, caches in the first slot), rayFlags and rayType.
//
// Owns its identifier lists and its per-thread cache (DirtCache.h); the
// inputs and nodes are the core's. Threads: getTexColor runs on every render
// thread at once; the first call of a frame resolves the node lists under
// a lock behind an atomic flag (set with release after the lists are
// sorted, read with acquire), after which they are only read; renderBegin,
// frameBegin and renderEnd run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/TeskPluginList.h"
#include "shading/brdflib/DirtSampler.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/dirt/DirtCache.h"

#include <atomic>
#include <mutex>

namespace TUtils {

class TexDirt : public TeskTexture {
public:
  explicit TexDirt(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexDirt> p);

  void renderBegin(TeskRenderer* renderer) override { cache.init(renderer); }
  void renderEnd(TeskRenderer* renderer) override { cache.freeMem(); }
  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  // The two colours' bounds together; the occlusion is not taken into account.
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  // The parameters.
  TextureInterface* whiteColor = nullptr;
  TextureInterface* blackColor = nullptr;
  TextureFloatInterface* radiusTex = nullptr;
  float distribution = 0;
  float falloff = 0;
  int subdivs = defaultSubdivs;
  float biasX = 0, biasY = 0, biasZ = 0;
  int ignoreForGI = 1;
  int considerSameObjectOnly = 0;
  int invertNormal = 0;
  int doubleSided = 0;
  int workWithTransparency = 0;
  int ignoreSelfOcclusion = 0;
  TeskPluginList renderNodes, affectResultNodes;
  int renderNodesInclusive = 0, affectResultNodesInclusive = 0;
  int mode = 0;
  int environmentOcclusion = 0;
  int affectReflectionElements = 0;
  TextureFloatInterface* glossiness = nullptr;

  static constexpr int defaultSubdivs = 8;
  static constexpr float defaultRadius = 10;

  // The frame's state: the list lengths at the frame time, the node
  // identifiers (renderIds carries render_nodes_inclusive as its invert
  // flag), whether they are resolved, and the core's interactive flag.
  int renderCount = 0, affectCount = 0;
  ObjectIDList renderIds, affectIds;
  std::atomic<bool> listsResolved{false};
  std::mutex resolveLock;
  int frameDisabled = 0;
  int frameSubdivs = defaultSubdivs;
  FiniteInput radius{"radius", defaultRadius};
  DirtCache cache;

private:
  void resolveNodeLists();
  // The record at a point that needs tracing; false when there is nothing
  // to trace with (no probe context).
  bool traceResult(TeskContext& rc, const Vector& n, bool negated, const AColor& white, const AColor& black,
                   DirtResult& out);
  void writeReflectionChannels(TeskContext& rc, const DirtResult& r) const;
};

}  // namespace TUtils
