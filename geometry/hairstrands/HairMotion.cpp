/*
 * Bounds hair segments with boxes and divides them at axis-aligned planes, once for still vertices
 * and once for moving ones, whose boxes pair a position box with a velocity box and a time range.
 * A vertex counts as the four corners p ± a ± b. Splitting a segment sorts the eight corners of
 * its two ends by side of the plane and adds the points where corner pairs cross it. Those boxes
 * come from the vertex arrays alone, not from a parent box; clipping is a separate step.
 */
#include "geometry/hairstrands/HairMotion.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

bool finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The sign pairs of the ribbon's long edges and box corners.
constexpr float cornerSigns[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

Vector corner(const HairVertex& v, int k) { return v.p + v.a * cornerSigns[k][0] + v.b * cornerSigns[k][1]; }

bool validAxis(int axis) { return axis >= 0 && axis < 3; }

}  // namespace

// All three vectors are tested before the first corner goes in, so a false return leaves the box
// as it was.
bool addHairCorners(StaticBox& box, const Vector& p, const Vector& a, const Vector& b) {
  if (!finite(p) || !finite(a) || !finite(b)) return false;
  const HairVertex v{p, a, b};
  for (int k = 0; k < 4; k++) box.addPoint(corner(v, k));
  return true;
}

// Disjoint boxes give an inverted result: 0..2 clipped by 3..5 becomes 3..2.
void clipHairBox(StaticBox& box, const StaticBox& by) {
  box.pmin = vmax(box.pmin, by.pmin);
  box.pmax = vmin(box.pmax, by.pmax);
}

void StaticHairMotion::cut(const Box& box, int axis, float x, Box& left, Box& right) {
  left = right = box;
  if (!validAxis(axis)) return;
  left.pmax[axis] = x;
  right.pmin[axis] = x;
}

void StaticHairMotion::splitSegment(const Arrays& arrays, int i, int axis, float x, Box& left, Box& right) {
  left.init();
  right.init();
  if (!validAxis(axis)) return;
  const HairVertex v0 = arrays.at(i, 0), v1 = arrays.at(i + 1, 0);
  Vector c[8];
  for (int k = 0; k < 4; k++) {
    c[k] = corner(v0, k);
    c[4 + k] = corner(v1, k);
  }
  float d[8];
  for (int k = 0; k < 8; k++) {
    // A corner exactly on the plane has d = 0 and goes to both sides.
    d[k] = c[k][axis] - x;
    if (d[k] <= 0) left.addPoint(c[k]);
    if (d[k] >= 0) right.addPoint(c[k]);
  }
  for (int m = 0; m < 8; m++)
    for (int k = m + 1; k < 8; k++)
      if (d[m] * d[k] < 0) {
        // Opposite signs keep the divisor nonzero: d = -1 and 3 give -1 / -4 = 0.25 of the way.
        const Vector p = c[m] + (c[k] - c[m]) * (d[m] / (d[m] - d[k]));
        left.addPoint(p);
        right.addPoint(p);
      }
  left.pmax[axis] = x;
  right.pmin[axis] = x;
}

MovingBox MovingHairMotion::Arrays::emptyBox() const {
  MovingBox box;
  box.setTimes(t0, t1);
  return box;
}

bool MovingHairMotion::Arrays::addVertex(Box& box, int k) const {
  if (!std::isfinite(t0) || !std::isfinite(t1)) return false;
  // Works on copies, so a bad velocity cannot leave the positions half added.
  StaticBox p = box.pbox, v = box.vbox;
  if (!addHairCorners(p, points[k], side1[k], side2[k]) ||
      !addHairCorners(v, pointVelocities[k], side1Velocities[k], side2Velocities[k]))
    return false;
  box.pbox = p;
  box.vbox = v;
  return true;
}

void MovingHairMotion::clip(Box& box, const Box& by) {
  box.t0 = std::max(box.t0, by.t0);
  box.t1 = std::min(box.t1, by.t1);
  clipHairBox(box.pbox, by.pbox);
  clipHairBox(box.vbox, by.vbox);
}

void MovingHairMotion::cut(const Box& box, int a, float x, Box& left, Box& right) {
  left = right = box;
  // Axes 0 to 2 cut positions and 4 to 6 velocities, so 5 is velocity y; 3 and 7 are refused. The
  // sign test is needed because -4 has remainder 0.
  if (a < 0 || a / 4 > 1 || !validAxis(a % 4)) return;
  (a / 4 ? left.vbox : left.pbox).pmax[a % 4] = x;
  (a / 4 ? right.vbox : right.pbox).pmin[a % 4] = x;
}

void MovingHairMotion::splitSegment(const Arrays& arrays, int i, int a, float x, Box& left, Box& right) {
  left = right = MovingBox();
  if (a < 0 || a / 4 > 1 || !validAxis(a % 4)) return;
  const bool velocities = a / 4 == 1;
  const int axis = a % 4;
  const float t0 = arrays.t0, t1 = arrays.t1;
  auto add = [](Box& box, const Vector& p, const Vector& v, float from, float to) {
    box.pbox.addPoint(p);
    box.vbox.addPoint(v);
    box.t0 = std::min(box.t0, from);
    box.t1 = std::max(box.t1, to);
  };
  const HairVertex p0 = arrays.base(i), p1 = arrays.base(i + 1);
  const HairVertex v0 = arrays.velocity(i), v1 = arrays.velocity(i + 1);
  Vector cp[8], cv[8];
  float d[8];
  for (int k = 0; k < 4; k++) {
    cp[k] = corner(p0, k);
    cp[4 + k] = corner(p1, k);
    cv[k] = corner(v0, k);
    cv[4 + k] = corner(v1, k);
  }
  for (int k = 0; k < 8; k++) {
    d[k] = (velocities ? cv[k] : cp[k])[axis] - x;
    if (d[k] <= 0) add(left, cp[k], cv[k], t0, t1);
    if (d[k] >= 0) add(right, cp[k], cv[k], t0, t1);
  }
  for (int m = 0; m < 8; m++)
    for (int k = m + 1; k < 8; k++)
      if (d[m] * d[k] < 0) {
        const float h = -d[m] / (d[k] - d[m]);
        // One h serves both, keeping each position with its own velocity.
        const Vector p = cp[m] + (cp[k] - cp[m]) * h, v = cv[m] + (cv[k] - cv[m]) * h;
        const float t = t0 + (t1 - t0) * h;
        add(left, p, v, t, t);
        add(right, p, v, t, t);
      }
  (velocities ? left.vbox : left.pbox).pmax[axis] = x;
  (velocities ? right.vbox : right.pbox).pmin[axis] = x;
}

}  // namespace TUtils
