/*
 * Turns the compiled motion samples of the base mesh instance into fur primitives and registers
 * them with the ray server. The base class compiles first; its samples then decide between one
 * static primitive and a chain of moving ones. The instance owns the primitives, while the server
 * is given plain pointers to them.
 */
#include "geometry/hair/GeomHairInstance.h"

#include "geometry/hair/GeomHair.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

GeomHairInstance::GeomHairInstance(GeomHairPlugin* plugin, MaterialInterface* material, BSDFInterface* bsdf,
                                   int instanceID, PluginBase* registry, LightListInterface* lightList,
                                   const TraceTransform& transform, int objectID, const char* userAttributes,
                                   int primaryVisibility)
    : BaseMeshInstance(plugin->getMesh(), plugin, material, bsdf, instanceID, registry, lightList, transform,
                       objectID, userAttributes, primaryVisibility),
      hair(plugin) {}

GeomHairInstance::~GeomHairInstance() { freePrimitives(); }

// Times 10, 10.25 and 10.5 give 0, 0.5 and 1. If the span is not positive the samples are spaced
// evenly by index, which avoids a division by zero.
float GeomHairInstance::normalizedTime(int s) const {
  if (sampleCount < 2 || !sampleTimes) return 0;
  // The span in single precision first, as the segments' times are kept.
  const float span = float(sampleTimes[sampleCount - 1] - sampleTimes[0]);
  return span > 0 ? float(sampleTimes[s] - sampleTimes[0]) / span : float(s) / float(sampleCount - 1);
}

void GeomHairInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                       int count) {
  // Primitives from an earlier set-up refer to this instance's samples by index, so they go before
  // the base class compiles anew.
  freePrimitives();
  BaseMeshInstance::compileGeometry(renderer, transforms, times, count);
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  const int n = sampleCount;
  if (!server || n < 1 || singular || !sampleMeshes) return;
  // One missing sample mesh leaves the whole instance without fur.
  for (int s = 0; s < n; s++)
    if (!sampleMeshes[s]) return;
  if (n == 1 || !renderer->getSequenceData().motionBlur.on) {
    staticPrimitive = std::make_unique<StaticHairyMeshPrimitive>(this, 0);
    server->addStaticDynamicPrimitive(staticPrimitive.get(), nullptr, server->newId());
    return;
  }
  // Primitive k covers samples k and k + 1, so three samples make two. The vector may move its
  // unique_ptrs as it grows, but the primitives stay put and the server's pointers remain valid.
  for (int k = 0; k + 1 < n; k++) {
    movingPrimitives.push_back(std::make_unique<MovingHairyMeshPrimitive>(this, k));
    server->addMovingDynamicPrimitive(movingPrimitives.back().get(), nullptr, server->newId());
  }
}

void GeomHairInstance::freePrimitives() {
  staticPrimitive.reset();
  movingPrimitives.clear();
}

int GeomHairInstance::clearGeometry() {
  freePrimitives();
  return BaseMeshInstance::clearGeometry();
}

}  // namespace TUtils
