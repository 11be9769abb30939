/*
 * Copies the channels and velocities of one sample's particles into the instance, then answers
 * shading queries by turning the hit into a particle number and looking up its values.
 * readParticleData has to run first: before it, velocities is empty and getVelocity returns zero.
 * The channel and velocity queries share particleOfHit, where -1 stands for no particle.
 */
#include "geometry/particles/ParticleShadeInstance.h"

#include "framework/BaseInstance.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

template <int Moving>
int ParticleShadeInstance<Moving>::particleOfHit(const TeskContext& context) const {
  if (idsPerParticle <= 0) return context.rayresult.faceIndex;
  const GenericPrimitive* hit = context.rayresult.hitPrimitive;
  const int64_t local = hit ? int64_t(hit->id) - firstId : -1;
  // The sign is tested before dividing because -1 / 3 truncates to 0 and would name the first
  // particle. With firstId 100 and 3 ids per particle, hit id 107 gives local 7 and particle 2.
  return local < 0 ? -1 : int(local / idsPerParticle);
}

template <int Moving>
void ParticleShadeInstance<Moving>::readParticleData(PerParticleDataSourceInterface* source) {
  BaseInstance* owner = this->owner;
  const int s = this->sampleIndex;
  if (!source || !owner || s < 0 || s >= owner->sampleCount) return;
  const double t = owner->sampleTimes[s];
  source->getPerParticleData(particleData, t);
  if (!Moving && !velocityFlag) return;
  SharedArray<Vector> local;
  source->getVelocities(local, t);
  // Released before the empty test, so a source without velocities leaves none over from an
  // earlier read.
  velocities.release();
  if (local.empty()) return;
  velocities.allocate(local.size());
  velocities[0] = Vector(0, 0, 0);
  const Matrix& m = owner->sampleTransforms[s].m;
  for (int i = 1; i < local.size(); i++) velocities[i] = m * local[i];
}

template <int Moving>
PluginInterface* ParticleShadeInstance<Moving>::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_PER_PARTICLE_DATA) return static_cast<TeskPerParticleDataInterface*>(this);
  return BaseShadeInstance<Moving>::getInterface(id);
}

template <int Moving>
Vector ParticleShadeInstance<Moving>::getVelocity(const TeskContext& context) {
  const int k = particleOfHit(context);
  // Particle k sits at element k + 1, so 5 elements serve particles 0 to 3; a k outside that
  // range, -1 included, gets zero velocity.
  if (k < 0 || k + 1 >= velocities.size() || !context.renderer) return Vector(0, 0, 0);
  const TeskFrameData& frame = context.renderer->getFrameData();
  const float shutter = float(frame.mbIntervalEnd - frame.mbIntervalStart);
  return velocities[k + 1] * shutter;
}

template <int Moving>
Vector ParticleShadeInstance<Moving>::getPrimaryVector(const TeskContext& context) {
  return getVectorChannel(context, 1);
}

template <int Moving>
Vector ParticleShadeInstance<Moving>::getVectorChannel(const TeskContext& context, int channel) {
  const Color c = particleData.colorChannel(channel, particleOfHit(context));
  return Vector(c.r, c.g, c.b);
}

template <int Moving>
float ParticleShadeInstance<Moving>::getFloatChannel(const TeskContext& context, int channel) {
  return particleData.floatChannel(channel, particleOfHit(context));
}

template class ParticleShadeInstance<0>;
template class ParticleShadeInstance<1>;

}  // namespace TUtils
