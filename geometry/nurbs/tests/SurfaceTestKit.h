// Test fixture of the NURBS surface math: random patches and curves (clamped,
// uniform, or with explicit knot vectors that repeat interior knots), the
// conic patches (a cylinder from the 9-point circle, a sphere from the
// circle and a half circle), and conversions to the reference evaluator's
// form. Deterministic for a seed; one thread.
#pragma once
#include "geometry/nurbs/SurfacePatch.h"
#include "platform/testing/BSplineReference.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace TUtils::Testing {

enum class KnotKind { clamped, uniform, explicitMultiple };

// degree + count + 1 knots of the kind: clamped uniform, uniform 0 .. n + p,
// or clamped on [0, 1] with random interior knots, some repeated up to the degree.
inline std::vector<double> makeKnots(std::mt19937& rng, int p, int count, KnotKind kind) {
  std::vector<double> k(size_t(p + count + 1));
  if (kind != KnotKind::explicitMultiple) {
    for (int i = 0; i <= p + count; i++)
      k[size_t(i)] = kind == KnotKind::uniform ? i : i <= p ? 0.0 : i < count ? double(i - p) : double(count - p);
    return k;
  }
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  std::uniform_int_distribution<int> mult(1, std::max(1, p));
  std::vector<double> interior;
  while (int(interior.size()) < count - p - 1) {
    const double x = unit(rng);
    const int m = std::min(mult(rng), count - p - 1 - int(interior.size()));
    interior.insert(interior.end(), size_t(m), x);
  }
  std::sort(interior.begin(), interior.end());
  for (int i = 0; i <= p; i++) k[size_t(i)] = 0, k[size_t(count + i)] = 1;
  std::copy(interior.begin(), interior.end(), k.begin() + (p + 1));
  return k;
}

inline HomogeneousPoint randomPoint(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(-1, 1), weight(0.5, 2);
  const double w = weight(rng);
  return {coord(rng) * w, coord(rng) * w, coord(rng) * w, w};
}

inline SurfacePatch randomPatch(std::mt19937& rng, int p, int q, int nU, int nV, KnotKind uKind, KnotKind vKind) {
  SurfacePatch s;
  allocatePatch(s, p, q, nU, nV, false, false);
  for (auto& row : s.rows)
    for (HomogeneousPoint& h : row) h = randomPoint(rng);
  s.uKnots = makeKnots(rng, p, nU, uKind);
  s.vKnots = makeKnots(rng, q, nV, vKind);
  return s;
}

inline RationalCurve randomCurve(std::mt19937& rng, int p, int count, KnotKind kind) {
  RationalCurve c;
  c.resize(p, count);
  for (HomogeneousPoint& h : c.points) h = randomPoint(rng);
  c.knots = makeKnots(rng, p, count, kind);
  return c;
}

// A parameter drawn in [lo, hi].
inline double within(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

inline BSplineReference::Point4 asPoint4(const HomogeneousPoint& h) { return {h.x, h.y, h.z, h.w}; }

inline std::vector<BSplineReference::Point4> referencePoints(const RationalCurve& c) {
  std::vector<BSplineReference::Point4> r;
  for (const HomogeneousPoint& h : c.points) r.push_back(asPoint4(h));
  return r;
}

inline std::vector<std::vector<BSplineReference::Point4>> referenceGrid(const SurfacePatch& s) {
  std::vector<std::vector<BSplineReference::Point4>> g;
  for (const auto& row : s.rows) {
    g.emplace_back();
    for (const HomogeneousPoint& h : row) g.back().push_back(asPoint4(h));
  }
  return g;
}

// The 3D point of a homogeneous one, divided in double.
struct Point3 {
  double x, y, z;
};
inline Point3 divided(const HomogeneousPoint& h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }
inline Point3 divided(const BSplineReference::Point4& h) { return {h[0] / h[3], h[1] / h[3], h[2] / h[3]}; }
inline double distance(const Point3& a, const Point3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The rational quadratic circle of radius 1 in the xy plane: 9 points
// (weights 1 and √2/2), knots 0,0,0,¼,¼,½,½,¾,¾,1,1,1.
struct ConicProfile {
  std::vector<std::array<double, 3>> points;  // (x, y, z)
  std::vector<double> weights;
  std::vector<double> knots;
};
inline ConicProfile unitCircle() {
  const double r = std::sqrt(0.5);
  return {{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}},
          {1, r, 1, r, 1, r, 1, r, 1},
          {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}};
}
// The half circle from the south pole to the north pole in the (radius, z) plane.
inline ConicProfile halfCircle() {
  const double r = std::sqrt(0.5);
  return {{{0, 0, -1}, {1, 0, -1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {1, r, 1, r, 1}, {0, 0, 0, 0.5, 0.5, 1, 1, 1}};
}

// The cylinder of radius 1: the circle along u times the line z = 0 .. 2 along v (degree 1).
inline SurfacePatch unitCylinder() {
  const ConicProfile c = unitCircle();
  SurfacePatch s;
  allocatePatch(s, 2, 1, 9, 2, false, false);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 2; j++) {
      const double w = c.weights[size_t(i)];
      s.at(i, j) = {c.points[size_t(i)][0] * w, c.points[size_t(i)][1] * w, 2.0 * j * w, w};
    }
  s.uKnots = c.knots;
  return s;
}

// The unit sphere: the circle along u (longitude) times the half circle along v.
inline SurfacePatch unitSphere() {
  const ConicProfile c = unitCircle(), h = halfCircle();
  SurfacePatch s;
  allocatePatch(s, 2, 2, 9, 5, false, false);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 5; j++) {
      const double w = c.weights[size_t(i)] * h.weights[size_t(j)];
      const double radius = h.points[size_t(j)][0], z = h.points[size_t(j)][2];
      s.at(i, j) = {c.points[size_t(i)][0] * radius * w, c.points[size_t(i)][1] * radius * w, z * w, w};
    }
  s.uKnots = c.knots;
  s.vKnots = h.knots;
  return s;
}

}  // namespace TUtils::Testing
