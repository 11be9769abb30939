/*
 * Rebuilds a node's renderable surface from scratch for each frame. Every time sample is compiled
 * by the plug-in, turned into a world-space patch with its evaluators and partitioned; keyframes
 * then take one sample, or two neighbouring ones under blur, and feed the ray server. Keyframes
 * receive pointers into the sample and evaluator arrays, so these are allocated once at full size
 * before use and released after the keyframes. One unusable sample discards the whole surface.
 */
#include "geometry/nurbs/StaticNurbsInstance.h"

#include "framework/base/PluginDesc.h"
#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/GeomStaticNURBS.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskVolume.h"

#include <algorithm>
#include <string>

namespace TUtils {

StaticNurbsInstance::StaticNurbsInstance(GeomStaticNURBS& nurbs, MaterialInterface* material, BSDFInterface* bsdf,
                                         int renderID, PluginBase* registry, LightListInterface* lightList,
                                         const TraceTransform& tm, int objectID, const char* userAttributes,
                                         int primaryVisibility)
    : BaseInstance(static_cast<TeskPlugin*>(&nurbs), material, bsdf, renderID, registry, lightList, tm, objectID,
                   userAttributes, primaryVisibility),
      nurbs(nurbs) {
  if (auto* medium = registry ? static_cast<VolumetricInterface*>(registry->getInterface(EXT_VOLUMETRIC)) : nullptr)
    volume = medium->getVolume();
  readGivenValues(nurbs);
  if (TeskPluginParameter* p = nurbs.referenceNurbs) {
    PluginBase* object = p->getPlugin(0, 0);
    // Only an object that answers this interface is cast, because static_cast makes no check at
    // run time.
    PluginInterface* info = object ? object->getInterface(EXT_NURBS_INFO_INTERFACE) : nullptr;
    if (info) referenceNurbs = static_cast<GeomStaticNURBS*>(static_cast<TeskPlugin*>(info->getPlugin()));
  }
  if (nurbs.referenceTransform) referenceTransform = nurbs.referenceTransform->getTransform(0, 0);
}

StaticNurbsInstance::~StaticNurbsInstance() { freeFrame(); }

SurfaceEvaluator* StaticNurbsInstance::sampleEvaluators(int i) const {
  // Evaluators are laid out sample by sample: with 4 threads, sample 2 owns entries 8 to 11. The
  // index i is not range-checked.
  return evaluators ? &evaluators[size_t(i) * size_t(threadCount)] : nullptr;
}

SurfaceEvaluator* StaticNurbsInstance::referenceEvaluator(int thread) const {
  if (thread < 0 || thread >= threadCount) return nullptr;
  return referenceEvaluators ? &referenceEvaluators[thread] : nullptr;
}

void StaticNurbsInstance::freeFrame() {
  // Keyframes go first since they were given pointers to the samples and evaluators, and the
  // evaluators go before the patches they were built from.
  keyframes.clear();
  pixelEvaluator.reset();
  referenceEvaluators.reset();
  referencePatch.reset();
  evaluators.reset();
  samples.reset();
}

std::string surfaceLabel(::Plugin& plugin) {
  PluginDesc* desc = plugin.getPluginDesc();
  const char* name = plugin.getPluginName();
  return std::string(desc && desc->getName() ? desc->getName() : "GeomStaticNURBS") + " \"" + (name ? name : "") +
         "\"";
}

namespace {

// Explicit knots replace the generated ones from index 0; a knot beyond the
// last index is not stored, a shorter list keeps the rest generated.
void copyKnots(const std::vector<double>& given, std::vector<double>& knots, int lastKnot) {
  for (size_t k = 0; k < given.size(); k++)
    if (checkOrReport(int64_t(k) <= int64_t(lastKnot), "")) knots[k] = given[k];
}

}  // namespace

bool buildSurfacePatch(const GeomStaticNURBS& P, const NurbsSurfaceKey& key, const TraceTransform& M,
                       SurfacePatch& patch, const char*& why) {
  patch.clear();
  const int rows = int(std::min<size_t>(key.cvs.size(), INT32_MAX));
  const int columns = rows > 0 ? int(std::min<size_t>(key.cvs[0].size(), INT32_MAX)) : 0;
  // The comma expression stores the reason in why and then returns false.
  if (rows == 0 || columns == 0) return why = "has no control points", false;
  if (!allocatePatch(patch, P.uDegree, P.vDegree, rows, columns, P.uDirectionType != 0, P.vDirectionType != 0))
    return why = "has degrees that its control points cannot carry (each must be at least 0 and less than the "
                 "number of control points in its direction)",
           false;
  const Vector offset = M.offs.toVector();
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      // Indexing the weights by the shape of cvs relies on the record's promise that both have the
      // same rows and row lengths.
      double w = key.weights[size_t(i)][size_t(j)];
      if (w == 0) w = 1;
      // Control points arrive already multiplied by their weight, so the weight is divided out
      // before the transform, or the offset would be added at the wrong scale. For (4,0,0) with
      // weight 2 and a pure shift of (1,0,0), p is (2,0,0), q is (3,0,0) and the stored point is
      // (6,0,0,2).
      const Vector p = key.cvs[size_t(i)][size_t(j)] * float(1 / w);
      const Vector q = M.m * p + offset;
      patch.at(i, j) = {double(q.x) * w, double(q.y) * w, double(q.z) * w, w};
    }
  copyKnots(key.uKnots, patch.uKnots, patch.lastUKnot);
  copyKnots(key.vKnots, patch.vKnots, patch.lastVKnot);
  // Checked only now because the given knots may break the order of the generated ones they
  // replaced.
  if (!patchIsWellFormed(patch)) {
    patch.clear();
    return why = "has knots that do not rise or control points that are not finite", false;
  }
  // Only direction type 1 is clamped, in place and after the given knots are in. Other nonzero
  // types got the same flag in allocatePatch but are left as they are.
  if (P.uDirectionType == 1) clampPatchU(patch, patch);
  if (P.vDirectionType == 1) clampPatchV(patch, patch);
  return true;
}

bool StaticNurbsInstance::buildSample(int i, double time, ProgressCallback* log) {
  const NurbsSurfaceKey* key = nurbs.compile(time);
  // The patch lives inside the sample's partition, so samples and evaluators must both be
  // allocated before this call.
  SurfacePatch& patch = rootPatch(samples[size_t(i)]);
  const char* why = "";
  bool ok = buildSurfacePatch(nurbs, *key, sampleTransforms[i], patch, why);
  SurfaceEvaluator* e = sampleEvaluators(i);
  for (int t = 0; ok && t < threadCount; t++) {
    ok = buildSurfaceEvaluator(patch, e[t]);
    if (!ok) why = "cannot be evaluated";
  }
  if (!ok && log) log->warning("%s: the surface %s; it adds nothing to the scene\n", surfaceLabel(nurbs).c_str(), why);
  return ok;
}

void StaticNurbsInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms,
                                          const double* times, int count) {
  freeFrame();
  BaseInstance::compileGeometry(renderer, transforms, times, count);
  if (!times || !transforms || count < 1 || !renderer) return;
  ProgressCallback* log = renderer->getSequenceData().progress;
  // A node scaled to zero has no surface to show.
  if (singular) {
    for (int i = 0; i < count; i++) nurbs.compile(times[i]);
    return;
  }
  // This is the stride of the evaluator array, so it must be settled before anything is allocated
  // or indexed with it.
  threadCount = std::max({1, nurbs.threadCount, rendererThreadCount(renderer)});
  pixelEvaluator = std::make_unique<ProjectedPixelLengthEvaluator>(renderer->getFrameData());
  TrimsFlatnessEvaluator trimsEvaluator;
  samples = std::make_unique<DomainPartition[]>(size_t(count));
  evaluators = std::make_unique<SurfaceEvaluator[]>(size_t(count) * size_t(threadCount));
  bool usable = true;
  const std::string label = surfaceLabel(nurbs);
  for (int i = 0; i < count; i++) {
    // Every sample compiles, so that the plug-in reads the frame's trims and settings once.
    if (!usable) {
      nurbs.compile(times[i]);
      continue;
    }
    usable = buildSample(i, times[i], log);
    if (!usable) continue;
    // One trims evaluator serves all samples in turn, rebound each time to that sample's patch and
    // its first thread's evaluator.
    trimsEvaluator.bind(&rootPatch(samples[size_t(i)]), sampleEvaluators(i), pixelEvaluator.get());
    buildAdaptivePartition(samples[size_t(i)], nurbs.maxSubdivDepth, nurbs.flatnessCoef, nurbs.regions,
                           pixelEvaluator.get(), trimsEvaluator, nurbs.generateStatic, {log, label.c_str()});
  }
  if (!usable) {
    freeFrame();
    return;
  }
  if (referenceNurbs) {
    referencePatch = std::make_unique<SurfacePatch>();
    referenceEvaluators = std::make_unique<SurfaceEvaluator[]>(size_t(threadCount));
    const char* why = "";
    const TraceTransform placement(referenceTransform);
    // The reference surface is built once, at the frame's time and under its own transform, even
    // when the main surface has several samples. Its failure drops only the reference.
    bool ok = buildSurfacePatch(*referenceNurbs, *referenceNurbs->compile(renderer->getFrameData().t), placement,
                                *referencePatch, why);
    // One per render thread: partition primitives evaluate it as they expand.
    for (int t = 0; ok && t < threadCount; t++) ok = buildSurfaceEvaluator(*referencePatch, referenceEvaluators[t]);
    if (!ok) {
      if (log) log->warning("%s: the reference surface %s; the hit points stand in for it\n", label.c_str(), why);
      referenceEvaluators.reset();
      referencePatch.reset();
    }
  }

  RayServerInterface* server = renderer->getSequenceData().rayServer;
  // Requiring a positive time span also keeps the division for scale below from dividing by zero.
  const bool blur = count > 1 && renderer->getSequenceData().motionBlur.on && times[count - 1] > times[0];
  const int keyframeCount = blur ? count - 1 : 1;
  const double scale = blur ? 1 / (times[count - 1] - times[0]) : 0;
  for (int k = 0; k < keyframeCount; k++) {
    // Without blur both ends are sample 0 and the interval is 0 to 1; any further samples go
    // unused. With blur, times 10, 10.25 and 10.5 give scale 2 and two keyframes covering 0 to 0.5
    // and 0.5 to 1.
    const int next = blur ? k + 1 : 0;
    auto keyframe = std::make_unique<StaticNurbsInstanceKeyframe>(*this, k, blur);
    const float t0 = float((times[k] - times[0]) * scale), t1 = blur ? float((times[next] - times[0]) * scale) : 1;
    keyframe->setup(t0, t1, {&samples[size_t(k)], sampleEvaluators(k), &sampleTransforms[k]},
                    {&samples[size_t(next)], sampleEvaluators(next), &sampleTransforms[next]}, &nurbs.uvwCaches);
    if (server) keyframe->generate(server, log);
    // Moving the unique_ptr leaves the keyframe at the same address, so pointers taken to it
    // during generate stay valid.
    keyframes.push_back(std::move(keyframe));
  }
}

int StaticNurbsInstance::clearGeometry() {
  freeFrame();
  return BaseInstance::clearGeometry();
}

}  // namespace TUtils
