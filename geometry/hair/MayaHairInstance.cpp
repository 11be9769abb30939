/*
 * Turns the node's hair records at the compiled sample times into primitives that the instance
 * owns and lends to the ray server as raw pointers. compileGeometry drops the earlier primitives
 * before it builds new ones, and clearGeometry and the destructor free them too, so the server
 * must not use them after any of these.
 */
#include "geometry/hair/MayaHairInstance.h"

#include "geometry/hair/GeomMayaHair.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

MayaHairInstance::MayaHairInstance(GeomMayaHairPlugin* hair, MaterialInterface* material, BSDFInterface* bsdf,
                                   int instanceID, PluginBase* registry, LightListInterface* lightList,
                                   const TraceTransform& transform, int objectID, const char* userAttributes,
                                   int primaryVisibility)
    : BaseInstance(static_cast<TeskPlugin*>(hair), material, bsdf, instanceID, registry, lightList, transform,
                   objectID, userAttributes, primaryVisibility),
      hair(hair) {}

MayaHairInstance::~MayaHairInstance() { freePrimitives(); }

void MayaHairInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                       int count) {
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  if (!server) return;
  freePrimitives();
  // The sample count, the sample times and the singular flag are read only after this base call.
  BaseInstance::compileGeometry(renderer, transforms, times, count);
  const int n = sampleCount;
  if (n < 1 || singular) return;
  const bool blur = renderer->getSequenceData().motionBlur.on;
  // The primitives keep this pointer, so the plug-in's tables must outlive them.
  const HairSideTables* tables = &hair->sideTables();
  if (n == 1 || !blur) {
    const HairData& data = hair->getHairData(sampleTimes[0]);
    staticPrimitive = std::make_unique<StaticMayaHairPrimitive>(this, 0, data, data, tables);
    server->addStaticDynamicPrimitive(staticPrimitive.get(), nullptr, server->newId());
    return;
  }
  // Four samples give three primitives, covering 0 to 1, 1 to 2 and 2 to 3; neighbours share a
  // sample, which leaves no gap in time.
  for (int i = 0; i + 1 < n; i++) {
    const HairData& first = hair->getHairData(sampleTimes[i]);
    const HairData& second = hair->getHairData(sampleTimes[i + 1]);
    movingPrimitives.push_back(std::make_unique<MovingMayaHairPrimitive>(this, i, first, second, tables));
    server->addMovingDynamicPrimitive(movingPrimitives.back().get(), nullptr, server->newId());
  }
}

void MayaHairInstance::freePrimitives() {
  staticPrimitive.reset();
  movingPrimitives.clear();
}

int MayaHairInstance::clearGeometry() {
  freePrimitives();
  return BaseInstance::clearGeometry();
}

}  // namespace TUtils
