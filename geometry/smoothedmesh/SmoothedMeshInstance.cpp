#include "geometry/smoothedmesh/SmoothedMeshInstance.h"

#include "geometry/smoothedmesh/GeomStaticSmoothedMesh.h"
#include "geometry/smoothedmesh/SubdivMesh.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

SmoothedMeshInstance::SmoothedMeshInstance(PluginBase* meshPlugin, GeomStaticSmoothedMesh* owner,
                                           MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                                           PluginBase* registry, LightListInterface* lightList,
                                           const TraceTransform& transform, int objectID, const char* userAttributes,
                                           int primaryVisibility)
    : BaseDisplacedMeshInstance(meshPlugin, static_cast<TeskPlugin*>(owner), material, bsdf, instanceID, registry,
                                lightList, transform, objectID, userAttributes, primaryVisibility),
      owner(owner) {}

bool SmoothedMeshInstance::hasMeshData() const {
  return sampleMeshes && sampleCount > 0 && sampleMeshes[0] && sampleMeshes[0]->getNumFaces() > 0;
}

void SmoothedMeshInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms,
                                           const double* times, int count) {
  setTessellationSettings(owner->getDisplacementParams(renderer));
  BaseDisplacedMeshInstance::compileGeometry(renderer, transforms, times, count);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* name = owner->getPluginName() ? owner->getPluginName() : "";
  if (!hasMeshData()) {
    if (log) log->warning("%s has no triangle mesh to smooth; it adds nothing to the scene.\n", name);
    return;
  }
  // The first sample's prepared mesh, built once here so that the mesh's
  // problems are reported with the frame; the faces that render it build
  // their own.
  SubdivMesh mesh;
  const int moving = sampleCount > 1 && renderer && renderer->getSequenceData().motionBlur.on;
  buildSubdivMesh(mesh, sampleMeshes[0], segmentEndMeshes[0], sampleTransforms[0],
                  sampleTransforms[moving ? 1 : 0], moving, log, name);
  mesh.release();
}

}  // namespace TUtils
