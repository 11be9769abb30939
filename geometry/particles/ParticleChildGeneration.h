// The child generation of the particle top primitives: turns the particles of
// one time sample (static) or of one motion interval (moving) into the values
// of their sphere, disk or streak children, in the same order every time, and
// scatters the extra copies of multipoints and multistreaks with a small
// deterministic generator seeded by the particle's id. The top primitive runs
// it in bounds mode (growing its box) and in create mode (making children);
// the sink decides which. Only reads its setup and the source's lists.
//
// Ids: every particle owns multiCount consecutive child ids, in generation
// order, also when it makes no child (a particle that vanishes during a
// moving interval, or one whose position, or sphere radius, is missing from a
// short list), so that (child id - first id) / multiCount is the particle's
// index: index k is element k + 1 of the lists. A missing velocity is rest.
#pragma once
#include "geometry/particles/ParticleLists.h"
#include "geometry/particles/ParticleShapes.h"

#include <algorithm>
#include <cstdint>

namespace TUtils {

// One end of a top primitive's interval (the static top's only sample): the
// time sample, its transform (p maps to M p + offset, a velocity to M v), the
// render sizes at its time, the sphere radius scale and the camera position
// at its time.
struct ParticleSampleView {
  int sample = 0;
  TraceTransform transform{Matrix::identity(), TracePoint()};
  ParticleRenderParams params;
  float radiusScale = 1;
  TracePoint camera;
};

// What a particle top primitive is built with (by the particle render
// instance). The shading answers are lent: the render instance owns them and
// keeps them for the frame.
struct ParticleTopSetup {
  ParticleListSource* source = nullptr;
  int renderType = particleSpheres;
  int multiCount = 1;  // taken as 1 unless the type is 3 or 4, and as at least 1
  float fov = 0.7853982f;  // the frame's horizontal field of view, radians
  int width = 640;         // image width, pixels
  ParticleSampleView start, end;  // end only for moving tops
  float relTimeStart = 0, relTimeEnd = 1;  // moving tops: the interval's relative times
  class TeskShadeData* shadeData = nullptr;
  class TeskShadeInstance* shadeInstance = nullptr;
  class DefaultTeskShadeData* shadeDataBase = nullptr;
  void* registration = nullptr;

  // multiCount as the generation uses it.
  int copies() const;
};

// The children a top primitive may make: its particles times their copies
// (each child takes a record and an id of an int range).
inline constexpr int64_t maxParticleChildren = int64_t(1) << 24;
// The copies of each of `particles` particles within maxParticleChildren.
inline int boundedParticleCopies(int copies, int64_t particles) {
  if (particles <= 0 || int64_t(copies) * particles <= maxParticleChildren) return copies;
  return int(std::max<int64_t>(1, maxParticleChildren / particles));
}

// The sphere radius scale of a sample's matrix: its largest column length
// (which a rotation that permutes the axes keeps, unlike its diagonal).
float particleRadiusScale(const Matrix& m);

// The generator of the multipoint and multistreak offsets.
uint64_t particleScatterStep(int64_t x);
class ParticleScatter {
public:
  explicit ParticleScatter(int id);
  // The next copy's offset before scaling by multi_radius: a direction times
  // a distance in [0, 1).
  Vector next();

private:
  int64_t seed;
};

// Receives the children in generation order; k is the child's id offset from
// the top primitive's first id.
class ParticleChildSink {
public:
  virtual ~ParticleChildSink() = default;
  virtual void child(int k, const ParticleChildEnd& e) {}
  virtual void child(int k, const ParticleChildEnd& start, const ParticleChildEnd& end) {}
};

// Generates from the setup's start sample (moving: from start to end); the
// number of ids used.
int generateParticleChildren(const ParticleTopSetup& setup, bool moving, ParticleChildSink& sink);

}  // namespace TUtils
