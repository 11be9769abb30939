// The render instance of a GeomStaticSmoothedMesh for one scene node. Each
// frame (compileGeometry) it takes the plug-in's settings of the frame time
// into its displacement base, lets the mesh bases fetch the per-sample
// transforms and compiled meshes, and registers one smoothed-mesh primitive
// with the ray server, or with motion blur on and several time samples one
// moving primitive per motion segment. The instance owns the primitives for
// the frame; clearGeometry deletes them. At shading time it answers the mapping bases of
// vector displacement through the smoothed face of the hit, taken to object
// space: the uvw basis (the channel's u, v, w directions), the face basis
// (object space to the face's own frame) and their product; a channel the
// mesh lacks, or a singular matrix, answers zeros.
//
// compileGeometry and clearGeometry run on the frame set-up thread; the
// primitive and the displacement callbacks of the base are then used from
// render threads.
#pragma once
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include <memory>
#include <vector>

namespace TUtils {

class GeomStaticSmoothedMesh;
class StaticSmoothedMeshPrimitive;
class MovingSmoothedMeshPrimitive;

class SmoothedMeshInstance : public BaseDisplacedMeshInstance {
public:
  SmoothedMeshInstance(PluginBase* meshPlugin, GeomStaticSmoothedMesh* owner, MaterialInterface* material,
                       BSDFInterface* bsdf, int instanceID, PluginBase* registry, LightListInterface* lightList,
                       const TraceTransform& transform, int objectID, const char* userAttributes,
                       int primaryVisibility);

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;
  ~SmoothedMeshInstance() override;

  void getUVWFrame(const TeskContext& context, int sample, Matrix& out) override;
  void getMovingUVWFrame(const TeskContext& context, int segment, float f, Matrix& out) override;
  void getFaceFrame(const TeskContext& context, int sample, Matrix& out) override;
  void getMovingFaceFrame(const TeskContext& context, int segment, float f, Matrix& out) override;
  void getDisplacementFrame(const TeskContext& context, int sample, Matrix& out) override;
  void getMovingDisplacementFrame(const TeskContext& context, int segment, float f, Matrix& out) override;

  // Whether the frame has a compiled mesh with faces to smooth.
  bool hasMeshData() const;

  // The frame's static primitive, or null.
  StaticSmoothedMeshPrimitive* getPrimitive() const { return staticPrimitive.get(); }
  // The frame's moving primitives, one per motion segment (none without
  // motion blur).
  int movingPrimitiveCount() const { return int(movingPrimitives.size()); }
  MovingSmoothedMeshPrimitive* getMovingPrimitive(int segment) const {
    return movingPrimitives[size_t(segment)].get();
  }

private:
  // The uvw basis of `sample` (blended to the next by f when moving).
  void uvwBasis(const TeskContext& context, int sample, float f, bool moving, Matrix& out);
  void faceBasis(const TeskContext& context, int sample, float f, bool moving, Matrix& out);

  // Deletes the primitives of the frame.
  void releasePrimitives();

  GeomStaticSmoothedMesh* owner;
  std::unique_ptr<StaticSmoothedMeshPrimitive> staticPrimitive;
  std::vector<std::unique_ptr<MovingSmoothedMeshPrimitive>> movingPrimitives;
};

}  // namespace TUtils
