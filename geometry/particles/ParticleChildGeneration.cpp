/*
 * Walks the source's particle lists and sends the shape values of each child to the sink, numbered
 * by a running id offset. generateParticleChildren makes a fresh Generation per call; its static
 * or moving run places the particles, turns each placed end into values with end() and hands them
 * over in emitStatic or emitMoving. Offsets of extra copies depend on the particle's id alone. Two
 * runs over the same setup and lists therefore give the same ids and values, which keeps a bounds
 * run and a create run in step.
 */
#include "geometry/particles/ParticleChildGeneration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

constexpr uint64_t scatterMultiplier = 0x5DEECE66DULL;
constexpr uint64_t scatterMask = (uint64_t(1) << 48) - 1;
// The tail drawn behind a streak: this part of its travel over tail_length frames.
constexpr float streakTailFraction = 0.8f;

// Requests only the lists the type needs; place() demands radii for spheres alone and takes an
// absent velocity as zero.
int listFlags(int renderType) {
  int flags = particlePositions | particleIds;
  if (renderType == particleMultistreak || renderType == particleStreak) flags |= particleVelocities;
  if (renderType == particleSpheres) flags |= particleRadii;
  return flags;
}

bool isStreak(int t) { return t == particleMultistreak || t == particleStreak; }

// Particle i of the lists placed by the sample's transform.
struct PlacedParticle {
  Vector p, v;
  float radius = 0;
};

// Good for one run: used counts up from 0 and is not reset.
class Generation {
public:
  Generation(const ParticleTopSetup& setup, ParticleChildSink& sink)
      : setup(setup), sink(sink), type(setup.renderType), multi(setup.copies()),
        pixelFactor(std::sin(setup.fov / float(std::max(setup.width, 1)))) {}

  int runStatic() {
    ParticleLists lists;
    setup.source->getParticleData(setup.start.sample, listFlags(type), lists);
    for (int i = 1; i < lists.ids.size(); i++) {
      PlacedParticle p;
      if (place(lists, i, setup.start, p))
        emitStatic(p, lists.ids[i]);
      else
        used += multi;
    }
    return used;
  }

  // Both id lists ascending: a start particle missing from the end list has
  // vanished; the walk stops where the end list runs out.
  int runMoving() {
    // A merge of two sorted lists in which j only moves forward. With start ids 2, 5, 9, end ids
    // 5, 7 and two copies: 2 has vanished and uses ids 0 and 1, 5 is found in both and makes
    // children 2 and 3, and 9 runs off the end list, so 4 is returned. Id 7, present only at the
    // end, makes no child.
    ParticleLists a, b;
    setup.source->getParticleData(setup.start.sample, listFlags(type), a);
    setup.source->getParticleData(setup.end.sample, listFlags(type), b);
    int j = 1;
    for (int i = 1; i < a.ids.size(); i++) {
      while (j < b.ids.size() && b.ids[j] < a.ids[i]) j++;
      if (j >= b.ids.size()) break;
      PlacedParticle p0, p1;
      if (a.ids[i] < b.ids[j] || !place(a, i, setup.start, p0) || !place(b, j, setup.end, p1)) {
        used += multi;
        continue;
      }
      emitMoving(p0, p1, a.ids[i]);
    }
    return used;
  }

private:
  bool place(const ParticleLists& lists, int i, const ParticleSampleView& view, PlacedParticle& out) const {
    if (i >= lists.positions.size()) return false;
    if (type == particleSpheres && i >= lists.radii.size()) return false;
    const TraceTransform& x = view.transform;
    out.p = x.m * lists.positions[i] + x.offs.toVector();
    out.v = i < lists.velocities.size() ? x.m * lists.velocities[i] : Vector(0, 0, 0);
    out.radius = type == particleSpheres ? lists.radii[i] : 0.0f;
    return true;
  }

  // p is the child's own position, which for an extra copy differs from the particle's, so
  // distance, facing and size are worked out per copy.
  ParticleChildEnd end(const Vector& p, const PlacedParticle& particle, const ParticleSampleView& view) const {
    ParticleChildEnd e;
    e.point = p;
    if (type == particleSpheres) {
      e.size = particle.radius * view.radiusScale;
      return e;
    }
    const TracePoint& c = view.camera;
    const double dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
    const float d = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    const Vector toCamera{float(dx), float(dy), float(dz)};
    if (isStreak(type)) {
      e.dir = -particle.v;
      // A speed of 2 with tail_length 5 gives 2 * 5 * 0.8 = 8. The direction is the reversed
      // velocity, so the tail lies behind the particle.
      e.length = particle.v.length() * view.params.tail_length * streakTailFraction;
      e.size = pixelFactor * d * view.params.line_width * 0.5f;
      e.view = toCamera;
    } else {
      e.dir = toCamera;
      // pixelFactor is about the width of one pixel at distance 1, and the half turns a full size
      // into a half size. With fov 0.7854 and width 640 it is 0.00123, so a point_size of 2 at
      // distance 100 gives 0.123.
      e.size = pixelFactor * 0.5f * d * view.params.point_size;
    }
    return e;
  }

  void emitStatic(const PlacedParticle& p, int id) {
    sink.child(used++, end(p.p, p, setup.start));
    if (multi < 2) return;
    ParticleScatter scatter(id);
    for (int c = 1; c < multi; c++) {
      const Vector o = scatter.next();
      sink.child(used++, end(p.p + o * setup.start.params.multi_radius, p, setup.start));
    }
  }

  void emitMoving(const PlacedParticle& p0, const PlacedParticle& p1, int id) {
    sink.child(used++, end(p0.p, p0, setup.start), end(p1.p, p1, setup.end));
    if (multi < 2) return;
    ParticleScatter scatter(id);
    for (int c = 1; c < multi; c++) {
      // One offset serves both ends, so a copy travels along with its particle instead of jumping;
      // only multi_radius may differ between them.
      const Vector o = scatter.next();
      sink.child(used++, end(p0.p + o * setup.start.params.multi_radius, p0, setup.start),
                 end(p1.p + o * setup.end.params.multi_radius, p1, setup.end));
    }
  }

  const ParticleTopSetup& setup;
  ParticleChildSink& sink;
  const int type;
  const int multi;
  const float pixelFactor;
  int used = 0;
};

}  // namespace

int ParticleTopSetup::copies() const {
  if (renderType != particleMultipoints && renderType != particleMultistreak) return 1;
  return std::max(multiCount, 1);
}

float particleRadiusScale(const Matrix& m) {
  return std::max({m.f[0].length(), m.f[1].length(), m.f[2].length()});
}

// A 48-bit linear congruential step, stirred by the upper half of the bit pattern of a sine. The
// result depends on those exact bits, so a change of precision here changes the scatter.
uint64_t particleScatterStep(int64_t x) {
  const uint64_t t = uint64_t(x) * scatterMultiplier + 11;
  const double s = std::sin(double(int64_t(t) >> 16));
  uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  return (t + (bits >> 32)) & scatterMask;
}

// Only the low 32 bits of the first step are kept, then sign-extended, so the seed may be
// negative.
ParticleScatter::ParticleScatter(int id) : seed(int64_t(int32_t(uint32_t(particleScatterStep(id))))) {}

Vector ParticleScatter::next() {
  // Three chained steps give polar angle, azimuth and distance, and the third also seeds the next
  // call. Copies must therefore be drawn in order.
  const uint64_t s1 = particleScatterStep(seed), s2 = particleScatterStep(int64_t(s1)),
                 s3 = particleScatterStep(int64_t(s2));
  seed = int64_t(s3);
  // Drops the low 18 of 48 bits and scales the remaining 30 into [0, 1): 2^47 becomes 2^29 / 2^30
  // = 0.5.
  auto unit = [](uint64_t x) { return double(x >> 18) * 0x1p-30; };
  const float theta = float(unit(s1)) * float(M_PI), phi = float(unit(s2)) * float(2 * M_PI);
  const float rho = float(unit(s3));
  const float st = sinf(theta);
  return Vector(cosf(phi) * st, sinf(phi) * st, cosf(theta)) * rho;
}

int generateParticleChildren(const ParticleTopSetup& setup, bool moving, ParticleChildSink& sink) {
  if (!setup.source) return 0;
  Generation g(setup, sink);
  return moving ? g.runMoving() : g.runStatic();
}

}  // namespace TUtils
