// Bounding boxes as triangles, trees and dynamic meshes fill them. The empty
// box has minima +1e20 and maxima -1e20, so adding any point makes it valid.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct StaticBox {
  Vector pmin{1e20f, 1e20f, 1e20f};
  Vector pmax{-1e20f, -1e20f, -1e20f};

  StaticBox() = default;
  StaticBox(const Vector& pmin, const Vector& pmax) : pmin(pmin), pmax(pmax) {}
  void init() { *this = StaticBox(); }
  bool isEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
  void addPoint(const Vector& p) {
    pmin = vmin(pmin, p);
    pmax = vmax(pmax, p);
  }
  void addBox(const StaticBox& b) {
    pmin = vmin(pmin, b.pmin);
    pmax = vmax(pmax, b.pmax);
  }
  void expand(float d) {
    pmin -= Vector(d);
    pmax += Vector(d);
  }
  Vector center() const { return (pmin + pmax) * 0.5f; }
  Vector size() const { return pmax - pmin; }
  bool contains(const Vector& p) const {
    return p.x >= pmin.x && p.y >= pmin.y && p.z >= pmin.z && p.x <= pmax.x && p.y <= pmax.y && p.z <= pmax.z;
  }
  int maxAxis() const {
    Vector s = size();
    return s.x >= s.y ? (s.x >= s.z ? 0 : 2) : (s.y >= s.z ? 1 : 2);
  }
  // Squared distance from p to the box, 0 inside: per axis the gap to the
  // nearer face when p lies below or above it, so faces, edges and corners
  // are all measured.
  float distanceSqr(const Vector& p) const {
    float d = 0;
    for (int a = 0; a < 3; a++) {
      const float g = p[a] < pmin[a] ? pmin[a] - p[a] : (p[a] > pmax[a] ? p[a] - pmax[a] : 0.0f);
      d += g * g;
    }
    return d;
  }
  float surfaceArea() const {
    if (isEmpty()) return 0;
    Vector s = size();
    return 2 * (s.x * s.y + s.y * s.z + s.z * s.x);
  }
};

// Bounds of something moving linearly: a point at time t lies in
// pbox + t * vbox (minimum with minimum, maximum with maximum).
struct MovingBox {
  float t0 = 1e20f, t1 = -1e20f;
  StaticBox pbox;  // positions extrapolated to time 0
  StaticBox vbox;  // velocities

  StaticBox at(float t) const {
    return StaticBox(pbox.pmin + vbox.pmin * t, pbox.pmax + vbox.pmax * t);
  }
  // Grows the box by a point moving with velocity v, known at time t.
  void addMovingPoint(const Vector& p, const Vector& v, float t) {
    pbox.addPoint(p - v * t);
    vbox.addPoint(v);
    if (t < t0) t0 = t;
    if (t > t1) t1 = t;
  }
  // Empty: no time range, both boxes empty.
  void setEmpty() { *this = MovingBox(); }
  void setTimes(float start, float end) {
    t0 = start;
    t1 = end;
  }
  bool isEmpty() const { return pbox.isEmpty() || vbox.isEmpty(); }
};

}  // namespace TUtils
