#include "geometry/smoothedmesh/SmoothedMeshInstance.h"

#include "geometry/smoothedmesh/GeomStaticSmoothedMesh.h"
#include "geometry/smoothedmesh/SmoothedMeshPrimitive.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRayServer.h"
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
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  // static_subdiv still expands on demand: hits on the ray server's own
  // triangles do not name the face that made them yet.
  primitive = std::make_unique<StaticSmoothedMeshPrimitive>(this, 0, log, name);
  if (!server) return;
  StaticBox box;
  primitive->getBBox(box);
  if (box.isEmpty()) return;
  server->addStaticDynamicPrimitive(primitive.get(), nullptr, server->newId());
}

int SmoothedMeshInstance::clearGeometry() {
  primitive.reset();
  return BaseDisplacedMeshInstance::clearGeometry();
}

SmoothedMeshInstance::~SmoothedMeshInstance() { primitive.reset(); }

}  // namespace TUtils
