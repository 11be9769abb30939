// The render instance of a GeomStaticSmoothedMesh for one scene node. Each
// frame (compileGeometry) it takes the plug-in's settings of the frame time
// into its displacement base, lets the mesh bases fetch the per-sample
// transforms and compiled meshes, and prepares the subdivision mesh of the
// first sample, reporting the mesh's problems with the plug-in's name.
//
// compileGeometry and clearGeometry run on the frame set-up thread; the
// displacement callbacks of the base may then be used from render threads.
#pragma once
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

namespace TUtils {

class GeomStaticSmoothedMesh;

class SmoothedMeshInstance : public BaseDisplacedMeshInstance {
public:
  SmoothedMeshInstance(PluginBase* meshPlugin, GeomStaticSmoothedMesh* owner, MaterialInterface* material,
                       BSDFInterface* bsdf, int instanceID, PluginBase* registry, LightListInterface* lightList,
                       const TraceTransform& transform, int objectID, const char* userAttributes,
                       int primaryVisibility);

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;

  // Whether the frame has a compiled mesh with faces to smooth.
  bool hasMeshData() const;

private:
  GeomStaticSmoothedMesh* owner;
};

}  // namespace TUtils
