/*
 * Computes the boxes, the box cuts and the in-between states of the particle shapes. Moving shapes
 * hold values for two ends; stateAt gets a weight from blendWeight, mixes the ends and fails
 * outside the time range. A moving box holds positions carried back to time 0 plus velocities, so
 * linearMovingBox, which builds it, and splitMovingBox, which cuts it, must agree on that form.
 * Moving streaks also need padding, because their renormalised axes leave the straight paths such
 * a box describes.
 */
#include "geometry/particles/ParticleChildShapes.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float boxLimit = 1e20f;

float clampBound(float v) { return std::clamp(v, -boxLimit, boxLimit); }

// Can only grow the box: a centre at 3e20 with radius 1 has its pmin lowered to 1e20 while pmax
// stays near 3e20.
void clampBox(StaticBox& b) {
  for (int a = 0; a < 3; a++) {
    b.pmin[a] = std::min(b.pmin[a], boxLimit);
    b.pmax[a] = std::max(b.pmax[a], -boxLimit);
  }
}

StaticBox cube(const Vector& c, float r) { return StaticBox(c - Vector(r), c + Vector(r)); }

Vector blend(const Vector& a, const Vector& b, float f) { return a * (1 - f) + b * f; }

}  // namespace

void splitStaticBox(const StaticBox& box, int axis, float x, StaticBox& left, StaticBox& right) {
  left = right = box;
  left.pmax[axis] = x;
  right.pmin[axis] = x;
}

void splitMovingBox(const MovingBox& box, int code, float x, MovingBox& left, MovingBox& right) {
  left = right = box;
  // The low two bits are the axis, with 3 for time, and 4 is added for velocity: code 1 cuts
  // position y, code 5 velocity y. A time cut leaves both boxes as they are, since they refer to
  // time 0 and not to t0.
  const int a = code & 3;
  if (a == 3) {
    left.t1 = x;
    right.t0 = x;
    return;
  }
  StaticBox& l = code < 4 ? left.pbox : left.vbox;
  StaticBox& r = code < 4 ? right.pbox : right.vbox;
  l.pmax[a] = x;
  r.pmin[a] = x;
}

MovingBox linearMovingBox(const Vector* a, const Vector* b, float ra, float rb, int n, float t0, float t1) {
  MovingBox box;
  box.setTimes(t0, t1);
  const float span = t1 - t0;
  for (int k = 0; k < n; k++) {
    // Also keeps the divisions by span below away from zero.
    if (!(span > 0)) {
      // No time to move in: both ends, at rest.
      box.pbox.addBox(cube(a[k], ra));
      box.pbox.addBox(cube(b[k], rb));
      box.vbox.addPoint(Vector(0, 0, 0));
      continue;
    }
    const Vector vc = (b[k] - a[k]) / span;
    const float dr = (rb - ra) / span;
    // Carries the point back to time 0. With x = 2 at t0 = 0.5 and x = 4 at t1 = 1, the velocity
    // is 4 and the stored position 0, which gives 2 and 4 again at the two times.
    const Vector c = a[k] - vc * t0;
    const float r = ra - dr * t0;
    for (int i = 0; i < 3; i++) {
      box.pbox.pmin[i] = std::min(box.pbox.pmin[i], c[i] - r);
      box.pbox.pmax[i] = std::max(box.pbox.pmax[i], c[i] + r);
      // The lower face sits at c - r, so it moves at vc - dr, and the upper one at vc + dr. Taking
      // the extremes of position and velocity separately encloses all points only for times of 0
      // or more.
      box.vbox.pmin[i] = std::min(box.vbox.pmin[i], vc[i] - dr);
      box.vbox.pmax[i] = std::max(box.vbox.pmax[i], vc[i] + dr);
    }
  }
  for (StaticBox* s : {&box.pbox, &box.vbox})
    for (int i = 0; i < 3; i++) {
      s->pmin[i] = clampBound(s->pmin[i]);
      s->pmax[i] = clampBound(s->pmax[i]);
    }
  return box;
}

bool blendWeight(float t0, float t1, float time, float& f) {
  if (time < t0 || time > t1) return false;
  // Both ends of the range count as inside. From 0.2 to 0.6, time 0.3 gives 0.25; a range of no
  // length gives 0 instead of dividing by zero.
  f = t1 > t0 ? (time - t0) / (t1 - t0) : 0.0f;
  return true;
}

// The first two corners are at the particle, the last two at the tail's end. Moving bounds pair
// corner k of one end with corner k of the other, so the order must not vary.
void streakCorners(const Vector& side, const Vector& dir, const Vector& start, float length, float halfWidth,
                   Vector corners[4]) {
  const Vector w = side * halfWidth, tail = dir * length;
  corners[0] = start + w;
  corners[1] = start - w;
  corners[2] = start + w + tail;
  corners[3] = start - w + tail;
}

void StaticSphereShape::bounds(Box& box) const {
  box = cube(centre, radius);
  clampBox(box);
}

void StaticSphereShape::split(int axis, float x, Box& left, Box& right) const {
  // The side without the centre is a cap, widest at the cut, so its box can shrink to the cut
  // circle's radius a. With centre 0, radius 5 and x = -3, a is 4: left runs from -5 to -3 and 4
  // to each side, while right keeps the full 5. A plane outside the sphere gives a = 0.
  const float e = x - centre[axis];
  const float a = std::sqrt(std::max(0.0f, radius * radius - e * e));
  Box full;
  bounds(full);
  Box cut = cube(centre, a);
  clampBox(cut);
  if (e < 0) {
    left = cut;
    left.pmin[axis] = centre[axis] - radius;
    left.pmax[axis] = x;
    right = full;
    right.pmin[axis] = x;
  } else {
    right = cut;
    right.pmin[axis] = x;
    right.pmax[axis] = centre[axis] + radius;
    left = full;
    left.pmax[axis] = x;
  }
}

bool MovingSphereShape::stateAt(float time, State& s) const {
  float f;
  if (!blendWeight(t0, t1, time, f)) return false;
  s.centre = c0 + (c1 - c0) * f;
  s.radius = r0 + (r1 - r0) * f;
  return true;
}

void StaticDiskShape::bounds(Box& box) const {
  // A cube around the full sphere, which holds the disk whichever way it faces.
  box = cube(disk.centre, std::sqrt(disk.radiusSqr));
  clampBox(box);
}

bool MovingDiskShape::stateAt(float time, State& s) const {
  float f;
  if (!blendWeight(t0, t1, time, f)) return false;
  s.centre = blend(c0, c1, f);
  s.normal = normalizeIfLong(blend(n0, n1, f));
  // The radius is blended before squaring: from 1 to 3, half-way gives 2 and a square of 4, where
  // blending the squares would give 5.
  const float r = r0 * (1 - f) + r1 * f;
  s.radiusSqr = r * r;
  s.offset = planeOffset(s.centre, s.normal);
  return true;
}

void StaticStreakShape::bounds(Box& box) const {
  Vector corners[4];
  streakCorners(streak.side, streak.dir, streak.start, streak.length, streak.halfWidth, corners);
  box = Box();
  for (const Vector& c : corners) box.addPoint(c);
  clampBox(box);
}

void MovingStreakShape::init(const ParticleChildEnd& a, const ParticleChildEnd& b, float start0, float end1) {
  t0 = start0;
  t1 = end1;
  const ParticleChildEnd* ends[2] = {&a, &b};
  for (int k = 0; k < 2; k++) {
    const ParticleChildEnd& e = *ends[k];
    const StreakState s = StreakState::make(e.point, e.dir, e.length, e.view, e.size);
    side[k] = s.side;
    dir[k] = s.dir;
    start[k] = s.start;
    normal[k] = s.normal;
    length[k] = s.length;
    halfWidth[k] = s.halfWidth;
  }
}

bool MovingStreakShape::stateAt(float time, State& s) const {
  float f;
  if (!blendWeight(t0, t1, time, f)) return false;
  const float u = 1 - f;
  // A straight blend of two unit vectors is too short, 0.707 half-way between perpendicular ones,
  // so the axes are brought back to unit length. The plane offset comes last because it needs the
  // final start and normal.
  s.normal = normalizeIfLong(blend(normal[0], normal[1], f));
  s.dir = normalizeIfLong(blend(dir[0], dir[1], f));
  s.side = normalizeIfLong(blend(side[0], side[1], f));
  s.start = blend(start[0], start[1], f);
  s.length = length[0] * u + length[1] * f;
  s.halfWidth = halfWidth[0] * u + halfWidth[1] * f;
  s.offset = planeOffset(s.start, s.normal);
  return true;
}

namespace {

// How far a unit vector blended between ends e0 and e1 (each unit or zero)
// and renormalised, scaled by a size blended from s0 to s1, strays from the
// straight blend of e0 s0 and e1 s1 at any time between: the renormalising
// (largest half-way) plus the product of the two blends (at most a quarter
// of the differences' product).
float blendStray(const Vector& e0, const Vector& e1, float s0, float s1) {
  if (e0.lengthSqr() == 0 || e1.lengthSqr() == 0) return 0;  // one direction throughout
  // For perpendicular ends shrink is 1 - 0.707 = 0.293. Sizes 10 and 6 then give 2.93 + 0.25 * 4 *
  // 1.414, about 4.34.
  const float shrink = std::max(0.0f, 1 - ((e0 + e1) * 0.5f).length());
  return std::max(s0, s1) * shrink + 0.25f * std::fabs(s0 - s1) * (e1 - e0).length();
}

}  // namespace

// The corners move linearly between the ends, while the state at a time
// renormalises its blended axes; the box is grown by how far that can take
// the rectangle from the linear corners.
void MovingStreakShape::bounds(Box& box) const {
  Vector a[4], b[4];
  streakCorners(side[0], dir[0], start[0], length[0], halfWidth[0], a);
  streakCorners(side[1], dir[1], start[1], length[1], halfWidth[1], b);
  // A corner is the start plus a side part plus a tail part, so the two strays add up. The same
  // pad goes to both ends, so it widens the positions without adding velocity.
  const float pad = blendStray(dir[0], dir[1], length[0], length[1]) +
                    blendStray(side[0], side[1], halfWidth[0], halfWidth[1]);
  box = linearMovingBox(a, b, pad, pad, 4, t0, t1);
}

}  // namespace TUtils
