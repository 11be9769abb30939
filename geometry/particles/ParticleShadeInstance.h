// The shade instance of particle geometry for one time sample (static) or
// one motion interval (moving): the sixteen per-particle channels and the
// world velocities of the sample's particles, answered for the particle k
// the hit names (k reads element k + 1): the particle tops put k in the
// context's rayresult.faceIndex; sprite generators number their triangles
// `idsPerParticle` per particle from `firstId`, so k follows from the hit
// triangle's id. Transforms are the framework's. Filled once on the scene
// thread (readParticleData), then only read by the render threads. Owned by
// the render instance.
#pragma once
#include "framework/BaseShadeInstance.h"
#include "framework/PerParticleDataSourceInterface.h"

namespace TUtils {

template <int Moving>
class ParticleShadeInstance : public BaseShadeInstance<Moving> {
public:
  // velocityFlag: whether the static form reads velocities at all (the
  // moving form always does).
  ParticleShadeInstance(int sampleIndex, BaseInstance* owner, int velocityFlag)
      : BaseShadeInstance<Moving>(sampleIndex, owner), velocityFlag(velocityFlag) {}

  // Reads the channels (and velocities, turned with the sample's matrix) of
  // the source at the sample's time.
  void readParticleData(PerParticleDataSourceInterface* source);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  // The particle's displacement over the shutter interval, in world units.
  Vector getVelocity(const TeskContext& context) override;
  Vector getPrimaryVector(const TeskContext& context) override;
  Vector getVectorChannel(const TeskContext& context, int channel) override;
  float getFloatChannel(const TeskContext& context, int channel) override;

  PerParticleData particleData;
  SharedArray<Vector> velocities;  // world units per frame
  int velocityFlag;
  int firstId = 0;
  int idsPerParticle = 0;  // 0: the particle number is the hit's face index

private:
  int particleOfHit(const TeskContext& context) const;
};

extern template class ParticleShadeInstance<0>;
extern template class ParticleShadeInstance<1>;

}  // namespace TUtils
