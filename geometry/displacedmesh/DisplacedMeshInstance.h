// The render instance of a GeomDisplacedMesh for one scene node. Each frame
// (compileGeometry) it derives the plug-in's settings of the frame time into
// its displacement base (the rule the smoothed mesh shares), lets the mesh
// bases fetch the per-sample transforms and compiled meshes, checks the map
// channel that vector displacement reads, and registers one static
// displaced-mesh primitive, or with several time samples one moving
// primitive per motion segment. With displace_2d it instead samples the
// displacement texture into its DisplacementMap2d (as the map's
// TextureSampler, one spare shading context per sampling thread and a
// SimpleMappedSurface per sample) and registers the 2D primitives. The
// instance owns the primitives, the map and the contexts for the frame;
// clearGeometry deletes them.
//
// compileGeometry and clearGeometry run on the frame set-up thread; the
// primitives and the displacement callbacks of the base are then used from
// render threads, which only read.
#pragma once
#include "geometry/displacedmesh/DisplacementMap2d.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include <memory>
#include <vector>

namespace TUtils {

class GeomDisplacedMesh;
class StaticDisplacedMeshPrimitive;
class MovingDisplacedMeshPrimitive;
class StaticDisplacedMeshPrimitive_2d;
class MovingDisplacedMeshPrimitive_2d;
class ProgressCallback;
class TeskContext;

class DisplacedMeshInstance : public BaseDisplacedMeshInstance, public TextureSampler {
public:
  DisplacedMeshInstance(PluginBase* meshPlugin, GeomDisplacedMesh* owner, MaterialInterface* material,
                        BSDFInterface* bsdf, int instanceID, PluginBase* registry, LightListInterface* lightList,
                        const TraceTransform& transform, int objectID, const char* userAttributes,
                        int primaryVisibility);
  ~DisplacedMeshInstance() override;

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  // The shading normal of scalar displacement at weights `bary` of face
  // `face`: the undisplaced normal through the normal matrix, bent by the
  // texture's slope (DisplacementNormalShader) and as long as it; without a
  // texture that normal as it is (not normalised). The static form reads
  // sample 0 and ignores the time; the moving form blends the samples of the
  // segment holding the normalised time. Any render thread, with its index.
  virtual Vector shadingNormal(int threadIndex, int face, const Vector& bary, float time);
  virtual Vector shadingNormalMoving(int threadIndex, int face, const Vector& bary, float time);

  // The frame's static primitive, or null.
  StaticDisplacedMeshPrimitive* getPrimitive() const { return staticPrimitive.get(); }
  // The frame's moving primitives, one per motion segment.
  int movingPrimitiveCount() const { return int(movingPrimitives.size()); }
  MovingDisplacedMeshPrimitive* getMovingPrimitive(int segment) const {
    return movingPrimitives[size_t(segment)].get();
  }

  // 2D displacement: the raw texture at (u, v, 0) with the sampling
  // context of `threadIndex` (colour texture: the mean of r, g, b).
  float sample(float u, float v, int threadIndex) override;
  // The frame's 2D map and primitives, or null.
  const DisplacementMap2d* getDisplacementMap() const { return displacementMap.get(); }
  StaticDisplacedMeshPrimitive_2d* getPrimitive2d() const { return staticPrimitive2d.get(); }
  int movingPrimitive2dCount() const { return int(movingPrimitives2d.size()); }
  MovingDisplacedMeshPrimitive_2d* getMovingPrimitive2d(int segment) const {
    return movingPrimitives2d[size_t(segment)].get();
  }
  int samplingContextCount() const { return int(samplingContexts.size()); }
  TeskContext* samplingContext(int i) const { return samplingContexts[size_t(i)]; }
  // The own plug-in's name for messages ("" without one).
  const char* messageName() const;

private:
  // A missing map channel for vector displacement: the mesh's first channel
  // instead, or no displacement but the shift when it has none.
  void checkMapChannel(DisplacementParams frame, ProgressCallback* log, const char* name);
  void releasePrimitives();
  // The 2D build (DisplacedMeshInstance2d.cpp).
  void build2d(TeskRenderer* renderer, ProgressCallback* log, const char* name);
  void makeSamplingContexts(TeskRenderer* renderer, int count);
  void release2d();

  GeomDisplacedMesh* owner;
  std::unique_ptr<StaticDisplacedMeshPrimitive> staticPrimitive;
  std::vector<std::unique_ptr<MovingDisplacedMeshPrimitive>> movingPrimitives;
  std::unique_ptr<StaticDisplacedMeshPrimitive_2d> staticPrimitive2d;
  std::vector<std::unique_ptr<MovingDisplacedMeshPrimitive_2d>> movingPrimitives2d;
  std::unique_ptr<DisplacementMap2d> displacementMap;
  std::vector<TeskContext*> samplingContexts;
  TeskRenderer* contextOwner = nullptr;  // the renderer the sampling contexts go back to
};

}  // namespace TUtils
