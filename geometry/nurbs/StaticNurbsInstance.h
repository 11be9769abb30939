// The render instance of a GeomStaticNURBS for one scene node. Each frame
// compileGeometry builds, per motion sample, the world-space surface (the
// root patch of the sample's domain partition) with one evaluator per render
// thread and its adaptive partition; then one static keyframe, or one moving
// keyframe per motion segment when the renderer blurs motion, which puts the
// tessellated surface into the frame's ray server. It keeps the reference
// surface (another GeomStaticNURBS, or none) and its transform for the uvw
// of 3D placements. A surface that cannot be built (no control points, bad
// degrees or knots) or a node scaled to zero adds nothing, with one warning
// naming the plug-in in the first case.
//
// Owns everything compileGeometry builds until clearGeometry. Both run on
// the frame set-up thread; render threads then only read, each through its
// own evaluators (see StaticNurbsInstanceKeyframe).
#pragma once
#include "framework/BaseInstance.h"
#include "framework/base/Matrix.h"
#include "framework/base/PluginDesc.h"

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

class GeomStaticNURBS;
class ProgressCallback;
class ProjectedPixelLengthEvaluator;
class StaticNurbsInstanceKeyframe;
class TeskVolume;
struct DomainPartition;
struct NurbsSurfaceKey;
struct SurfaceEvaluator;
struct SurfacePatch;

class StaticNurbsInstance : public BaseInstance {
public:
  StaticNurbsInstance(GeomStaticNURBS& nurbs, MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                      PluginBase* registry, LightListInterface* lightList, const TraceTransform& tm, int objectID,
                      const char* userAttributes, int primaryVisibility);
  ~StaticNurbsInstance() override;

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  // Sample i's evaluators, one per render thread.
  SurfaceEvaluator* sampleEvaluators(int i) const;
  // Render thread `thread`'s reference evaluator, or null without a
  // reference surface.
  SurfaceEvaluator* referenceEvaluator(int thread = 0) const;

  GeomStaticNURBS& nurbs;
  // The medium the node's object encloses (the EXT_VOLUMETRIC part of the
  // node's plug-in), or null. Only the on-demand leaves' hits report it.
  TeskVolume* volume = nullptr;
  GeomStaticNURBS* referenceNurbs = nullptr;  // answers EXT_NURBS_INFO_INTERFACE, or null
  Transform referenceTransform = Transform::identity();
  int threadCount = 1;  // evaluators per sample
  std::unique_ptr<DomainPartition[]> samples;
  std::unique_ptr<SurfaceEvaluator[]> evaluators;  // sampleCount x threadCount
  std::unique_ptr<ProjectedPixelLengthEvaluator> pixelEvaluator;
  std::unique_ptr<SurfacePatch> referencePatch;
  std::unique_ptr<SurfaceEvaluator[]> referenceEvaluators;
  std::vector<std::unique_ptr<StaticNurbsInstanceKeyframe>> keyframes;

private:
  void freeFrame();
  // Builds sample i's surface and evaluators; false when the surface is unusable.
  bool buildSample(int i, double time, ProgressCallback* log);
};

// `GeomStaticNURBS "<name>"`, the head of the surface's messages.
std::string surfaceLabel(::Plugin& plugin);

// The world-space patch of a surface record under transform M, as the
// plug-in's degrees and direction types shape it (a weight of 0 counts as
// 1). False, the patch cleared, for a record no patch can be made of; `why`
// then says what is wrong.
bool buildSurfacePatch(const GeomStaticNURBS& plugin, const NurbsSurfaceKey& key, const TraceTransform& M,
                       SurfacePatch& patch, const char*& why);

}  // namespace TUtils
