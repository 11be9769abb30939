// EXT_PER_PARTICLE_SOURCE_DATA: what a particle source hands other plug-ins
// (particle textures, the particle render instances) of its particles at a
// time: the per-particle lists and the sixteen shading channels. Lists are
// 1-based: element 0 belongs to no particle. Each call reads the source's
// parameters afresh and keeps nothing, on the scene thread.
#pragma once
#include "framework/PerParticleData.h"
#include "framework/base/InterfaceIds.h"
#include "framework/base/SharedArray.h"

namespace TUtils {

// The lists of one time sample. Velocities are world units per frame. A list
// may be shorter than the ids list (readers guard every read).
struct ParticleLists {
  SharedArray<Vector> positions;
  SharedArray<Vector> velocities;
  SharedArray<float> radii;
  SharedArray<int> ids;
};

// The flag bits that ask for each list.
enum ParticleListFlags {
  particlePositions = 1,
  particleVelocities = 2,
  particleRadii = 4,
  particleIds = 8,
};

class PerParticleDataSourceInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_PER_PARTICLE_SOURCE_DATA; }
  const char* getName() override { return "EXT_PER_PARTICLE_SOURCE_DATA"; }
  // Elements of the positions list, element 0 included.
  virtual int getParticleCount(double time) = 0;
  virtual void getPositions(SharedArray<Vector>& out, double time) = 0;
  virtual void getVelocities(SharedArray<Vector>& out, double time) = 0;
  virtual void getRadii(SharedArray<float>& out, double time) = 0;
  virtual void getIds(SharedArray<int>& out, double time) = 0;
  virtual void getSpriteScales(SharedArray<float>& x, SharedArray<float>& y, SharedArray<float>& rotate,
                               double time) = 0;
  // The lists the flags ask for (ParticleListFlags); the others stay as they are.
  virtual void getParticleData(ParticleLists& out, double time, int flags) = 0;
  virtual void getPerParticleData(PerParticleData& out, double time) = 0;
};

}  // namespace TUtils
