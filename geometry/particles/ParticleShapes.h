// The plain geometry of the particle children at one moment: a sphere, a
// camera-facing disk and a camera-facing streak rectangle, their set-up from
// the values the child generation hands over, and their ray tests in the
// arithmetic the particles render with. Plain values, no threads: the child
// primitives evaluate a state (fixed, or blended at a ray's time) and test it.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// What the child generation hands a child for one end of its time range:
// `point` is the centre (sphere, disk) or the particle (streak); `dir` the
// facing direction (disk) or the direction towards the tail (streak); `size`
// the radius (sphere, disk) or the half-width (streak); `length` and `view`
// (from the particle towards the camera) only for streaks.
struct ParticleChildEnd {
  Vector point;
  Vector dir;
  float size = 0;
  float length = 0;
  Vector view;
};

// The interval a ray looks at, and the nearest hit so far.
struct ParticleRaySpan {
  double tmin, tmax, nearest;
};

// v divided by its length when that is at least 1e-6, else v unchanged.
Vector normalizeIfLong(const Vector& v);
// -(p.n), formed in double, stored as float.
float planeOffset(const Vector& p, const Vector& n);

struct SphereState {
  Vector centre;
  float radius = 0;
};

struct DiskState {
  Vector centre, normal;
  float offset = 0;     // -(centre.normal)
  float radiusSqr = 0;

  static DiskState make(const Vector& centre, const Vector& facing, float radius);
};

struct StreakState {
  Vector side, dir, start, normal;  // dir runs from the particle towards the tail
  float offset = 0;                 // -(start.normal)
  float length = 0, halfWidth = 0;

  // A particle at rest (|dir|^2 below 1e-12) gets a zero normal, which no
  // ray hits, with its start at the particle and nothing else.
  static StreakState make(const Vector& start, const Vector& dir, float length, const Vector& view,
                          float halfWidth);
};

// The ray tests. A hit writes its distance (and, for streaks, the position
// along the streak, 0 at the particle, 1 at the tail's end) and answers true.
// A sphere ray starting inside hits the far side; `nearEqualMisses` makes a
// hit at exactly the nearest distance so far a miss.
bool hitSphere(const SphereState& s, const double origin[3], const Vector& dir, const ParticleRaySpan& span,
               bool nearEqualMisses, double& distance);
bool hitDisk(const DiskState& s, const double origin[3], const Vector& dir, const ParticleRaySpan& span,
             double& distance);
bool hitStreak(const StreakState& s, const double origin[3], const Vector& dir, const ParticleRaySpan& span,
               double& distance, float& along);

}  // namespace TUtils
