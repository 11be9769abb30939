/*
 * Turns one node's sprite particles into ray server triangles. The base compiles the sprite mesh
 * first, then generators built on its samples add the triangles. Either the static generator or
 * the moving ones exist after a compile, not both.
 */
#include "geometry/particlesystem/ParticleInstance.h"

#include "geometry/particlesystem/GeomParticleSystem.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

ParticleInstance::ParticleInstance(GeomParticleSystem* plugin, MaterialInterface* material, BSDFInterface* bsdf,
                                   int instanceID, PluginBase* registry, LightListInterface* lightList,
                                   const TraceTransform& transform, int objectID, const char* userAttributes,
                                   int primaryVisibility)
    : BaseMeshInstance(static_cast<TeskPlugin*>(plugin), static_cast<TeskPlugin*>(plugin), material, bsdf,
                       instanceID, registry, lightList, transform, objectID, userAttributes, primaryVisibility),
      plugin(plugin) {}

ParticleInstance::~ParticleInstance() {
  movingGens.clear();
  staticGen.reset();
}

void ParticleInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                       int count) {
  // Generators point at the base's mesh data, so those of an earlier compile go before the base
  // compiles again.
  movingGens.clear();
  staticGen.reset();
  BaseMeshInstance::compileGeometry(renderer, transforms, times, count);
  if (!renderer || sampleCount < 1 || singular) return;
  // The core's own sample count decides, also when the base sampled a
  // moving mesh at both ends of the frame.
  if (count != 1 && renderer->getSequenceData().motionBlur.on) {
    // An interval needs both its end samples: count 3 with sampleCount 3 gives intervals 0 and 1,
    // with sampleCount 2 only interval 0.
    for (int i = 0; i + 1 < count && i + 1 < sampleCount; i++) {
      movingGens.push_back(std::make_unique<MovingParticleGeomGen>(this, i, 1));
      // The triangles keep their generator's address, which unique_ptr holds steady while the
      // vector grows.
      movingGens.back()->build(renderer);
    }
    return;
  }
  // Also reached with motion blur on when count is 1.
  const int velocityFlag = renderer->getSequenceData().isVelocityChannelPresent() ? 1 : 0;
  staticGen = std::make_unique<StaticParticleGeomGen>(this, 0, velocityFlag);
  staticGen->build(renderer);
}

int ParticleInstance::clearGeometry() {
  movingGens.clear();
  staticGen.reset();
  return BaseMeshInstance::clearGeometry();
}

}  // namespace TUtils
