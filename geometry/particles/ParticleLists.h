// What the particle primitives read of a particle system: the per-particle
// lists of one time sample, the render sizes of ParticleRenderParams, and the
// source that hands both out (the particle system's render instance, or a
// test generator); the lists and their flag bits are the particle sources'
// (PerParticleDataSourceInterface.h). Per-particle lists are 1-based:
// element 0 belongs to no particle.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/PerParticleDataSourceInterface.h"

namespace TUtils {

// The particle render sizes read at a sample's time (the primitives use the
// last four).
struct ParticleRenderParams {
  float sprite_size_x = 1;
  float sprite_size_y = 1;
  float sprite_twist = 0;
  float multi_radius = 1;
  float point_size = 2;
  float line_width = 1;
  float tail_length = 1;
};

// The render types the particle primitives draw.
enum ParticleRenderType {
  particleMultipoints = 3,
  particleMultistreak = 4,
  particlePoints = 6,
  particleSpheres = 7,
  particleSprites = 8,
  particleStreak = 9,
};

// Hands out the particle lists of a time sample. Top primitives expand on the
// render threads, so getParticleData may be called from several threads at
// once: it must only read, and should hand out borrowed handles
// (SharedArray(pointer, count)), whose copies share no counter.
class ParticleListSource {
public:
  virtual ~ParticleListSource() = default;
  virtual void getParticleData(int sample, int flags, ParticleLists& lists) = 0;
};

}  // namespace TUtils
