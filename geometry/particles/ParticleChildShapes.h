// The six kinds of particle child as small policies over which one child
// body (ParticleChild) is written: the fields each kind stores, the state it
// has at a ray's time (a moving kind misses outside [t0, t1] and blends its
// two ends linearly inside), its bounds and its split. Times are the frame's
// relative times, 0 at its first time sample and 1 at its last.
#pragma once
#include "framework/PrimitivePools.h"
#include "framework/base/Box.h"
#include "geometry/particles/ParticleShapes.h"

namespace TUtils {

// Both halves the box, cut at the plane.
void splitStaticBox(const StaticBox& box, int axis, float x, StaticBox& left, StaticBox& right);
// Both halves the box; code / 4 picks the box at time 0 (0) or the velocity
// box (1), code % 4 the axis (3: the time range).
void splitMovingBox(const MovingBox& box, int code, float x, MovingBox& left, MovingBox& right);
// The moving box of n points moving linearly from a[k] at t0 to b[k] at t1,
// each grown by its radius ra (at t0) to rb (at t1); every bound clamped to
// +-1e20. An interval without length holds the union of both ends, still.
MovingBox linearMovingBox(const Vector* a, const Vector* b, float ra, float rb, int n, float t0, float t1);

// The split of a kind whose halves are its box cut at the plane (a static
// box on an axis, a moving box by code).
template <class Shape>
struct SplitsItsBox {
  template <class Box>
  void split(int code, float x, Box& left, Box& right) const {
    Box b;
    static_cast<const Shape*>(this)->bounds(b);
    if constexpr (Shape::moving)
      splitMovingBox(b, code, x, left, right);
    else
      splitStaticBox(b, code, x, left, right);
  }
};

// Where a moving kind is at time: false outside [t0, t1], else the blend
// weight of the end (0 at t0, 1 at t1).
bool blendWeight(float t0, float t1, float time, float& f);

struct StaticSphereShape {
  using Box = StaticBox;
  using State = SphereState;
  static constexpr bool moving = false;
  static constexpr int type = 1792;
  static constexpr int splitAlways = 1;
  static constexpr PrimitivePoolIndex pool = poolStaticSphere;

  Vector centre;
  float radius = 0;

  void init(const ParticleChildEnd& e) {
    centre = e.point;
    radius = e.size;
  }
  bool stateAt(float, State& s) const {
    s = {centre, radius};
    return true;
  }
  void bounds(Box& box) const;
  // The cross-section's box on the side of the plane nearer the centre's far
  // side is the cut sphere's (the plane's distance clamped to the radius).
  void split(int axis, float x, Box& left, Box& right) const;
};

struct MovingSphereShape : SplitsItsBox<MovingSphereShape> {
  using Box = MovingBox;
  using State = SphereState;
  static constexpr bool moving = true;
  static constexpr int type = 2048;
  static constexpr int splitAlways = 1;
  static constexpr PrimitivePoolIndex pool = poolMovingSphere;

  float t0 = 0, t1 = 0;
  Vector c0, c1;
  float r0 = 0, r1 = 0;

  void init(const ParticleChildEnd& a, const ParticleChildEnd& b, float start, float end) {
    t0 = start;
    t1 = end;
    c0 = a.point;
    c1 = b.point;
    r0 = a.size;
    r1 = b.size;
  }
  bool stateAt(float time, State& s) const;
  void bounds(Box& box) const { box = linearMovingBox(&c0, &c1, r0, r1, 1, t0, t1); }
};

struct StaticDiskShape : SplitsItsBox<StaticDiskShape> {
  using Box = StaticBox;
  using State = DiskState;
  static constexpr bool moving = false;
  static constexpr int type = 1793;
  static constexpr int splitAlways = 0;
  static constexpr PrimitivePoolIndex pool = poolStaticDisk;

  DiskState disk;

  void init(const ParticleChildEnd& e) { disk = DiskState::make(e.point, e.dir, e.size); }
  bool stateAt(float, State& s) const {
    s = disk;
    return true;
  }
  // The cube around the centre, whatever the disk's orientation.
  void bounds(Box& box) const;
};

struct MovingDiskShape : SplitsItsBox<MovingDiskShape> {
  using Box = MovingBox;
  using State = DiskState;
  static constexpr bool moving = true;
  static constexpr int type = 2049;
  static constexpr int splitAlways = 0;
  static constexpr PrimitivePoolIndex pool = poolMovingDisk;

  float t0 = 0, t1 = 0;
  Vector c0, c1, n0, n1;
  float r0 = 0, r1 = 0;

  void init(const ParticleChildEnd& a, const ParticleChildEnd& b, float start, float end) {
    t0 = start;
    t1 = end;
    c0 = a.point;
    c1 = b.point;
    n0 = normalizeIfLong(a.dir);
    n1 = normalizeIfLong(b.dir);
    r0 = a.size;
    r1 = b.size;
  }
  // Opposite end normals blend to a near-zero normal half-way, used as it is.
  bool stateAt(float time, State& s) const;
  void bounds(Box& box) const { box = linearMovingBox(&c0, &c1, r0, r1, 1, t0, t1); }
};

struct StaticStreakShape : SplitsItsBox<StaticStreakShape> {
  using Box = StaticBox;
  using State = StreakState;
  static constexpr bool moving = false;
  static constexpr int type = 1794;
  static constexpr int splitAlways = 0;
  static constexpr PrimitivePoolIndex pool = poolStaticStreak;

  StreakState streak;

  void init(const ParticleChildEnd& e) { streak = StreakState::make(e.point, e.dir, e.length, e.view, e.size); }
  bool stateAt(float, State& s) const {
    s = streak;
    return true;
  }
  // The rectangle's four corners (a resting streak: its particle).
  void bounds(Box& box) const;
};

// A resting end has a zero side, direction and normal, length 0 and its start
// at the particle: the streak grows out of (or shrinks into) the particle.
struct MovingStreakShape : SplitsItsBox<MovingStreakShape> {
  using Box = MovingBox;
  using State = StreakState;
  static constexpr bool moving = true;
  static constexpr int type = 2050;
  static constexpr int splitAlways = 0;
  static constexpr PrimitivePoolIndex pool = poolMovingStreak;

  float t0 = 0, t1 = 0;
  Vector side[2], dir[2], start[2], normal[2];
  float length[2] = {0, 0}, halfWidth[2] = {0, 0};

  void init(const ParticleChildEnd& a, const ParticleChildEnd& b, float t0, float t1);
  bool stateAt(float time, State& s) const;
  void bounds(Box& box) const;
};

// The four corners of a streak rectangle: start +- side w, then the same
// plus dir * length.
void streakCorners(const Vector& side, const Vector& dir, const Vector& start, float length, float halfWidth,
                   Vector corners[4]);

}  // namespace TUtils
