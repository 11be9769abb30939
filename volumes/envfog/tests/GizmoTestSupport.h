// What the gizmo tests share: trees built from triangle lists, a closed
// unit cube with outward faces, rays in the query's own form, and the
// independent answers (a double-precision brute-force ray scan and nearest
// point) that the tree's are compared with.
#pragma once
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/PointTriangle.h"
#include "platform/testing/SanitizerBuild.h"
#include "volumes/envfog/GizmoTree.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace TeskEnvFog::Testing {

using TUtils::ObjMesh;

// Rays and points compared per mesh, and how many of them the brute-force
// scans look at; fewer under the sanitizers.
#if TESK_TEST_SANITIZED
constexpr int queriesPerMesh = 30000;
constexpr int pointsPerMesh = 10000;
constexpr int bruteForceSamples = 1000;
constexpr int bruteForcePoints = 25;
#else
constexpr int queriesPerMesh = 100000;
constexpr int pointsPerMesh = 100000;
constexpr int bruteForceSamples = 10000;
constexpr int bruteForcePoints = 1000;
#endif

inline SimpleStaticTriangle triangle(const Vector& a, const Vector& b, const Vector& c, int id) {
  SimpleStaticTriangle t;
  const Vector v[3] = {a, b, c};
  for (int k = 0; k < 3; k++)
    for (int x = 0; x < 3; x++) t.p[3 * k + x] = v[k][x];
  t.id = id;
  return t;
}

// The mesh's faces as triangles with identifiers 1, 2, ... in face order.
inline std::vector<SimpleStaticTriangle> trianglesOf(const ObjMesh& m) {
  std::vector<SimpleStaticTriangle> out;
  for (int f = 0; f < m.numFaces(); f++)
    out.push_back(triangle(m.vertices[size_t(m.faces[3 * f])], m.vertices[size_t(m.faces[3 * f + 1])],
                           m.vertices[size_t(m.faces[3 * f + 2])], f + 1));
  return out;
}

inline std::unique_ptr<GizmoTree> buildTree(const std::vector<SimpleStaticTriangle>& tris, int stacks = 1) {
  auto tree = std::make_unique<GizmoTree>();
  for (const auto& t : tris) tree->addTriangle(t);
  tree->build(nullptr, nullptr, stacks, 0);
  return tree;
}

// The axis-aligned cube [lo, lo + size]^3 as 12 triangles, counter-clockwise seen from outside.
inline ObjMesh cubeMesh(const Vector& lo = Vector(0, 0, 0), float size = 1) {
  ObjMesh m;
  for (int i = 0; i < 8; i++)
    m.vertices.push_back(lo + Vector(i & 1 ? size : 0, i & 2 ? size : 0, i & 4 ? size : 0));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads)
    for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) m.faces.push_back(k);
  return m;
}

// A query ray from o along the unit direction d over [0, 1e18], no skip.
inline GizmoTree::Ray queryRay(const double o[3], const Vector& d, int thread = 0) {
  GizmoTree::Ray r;
  r.setRay(o, d);
  r.nearDistance = r.floor = 0;
  r.farDistance = r.best = double(1e18f);
  r.limit = 1.9e20;
  r.threadIndex = thread;
  return r;
}

struct RayAnswer {
  bool hit = false;
  int id = 0;
  double t = 0;
};

inline RayAnswer traceTree(const GizmoTree& tree, GizmoTree::Ray r) {
  RayAnswer a;
  a.hit = tree.intersect(r) != 0;
  if (a.hit) {
    a.id = r.hitId;
    a.t = r.best;
  }
  return a;
}

// Nearest crossing strictly beyond `from` by every triangle: the plane
// distance and barycentric weights (Moeller-Trumbore) in double precision
// from the single-precision corners, edges inclusive, both sides, parallel
// rays never. The corners and edges are widened once.
class RayScan {
public:
  explicit RayScan(const std::vector<SimpleStaticTriangle>& tris) {
    for (const auto& t : tris) {
      Row r;
      for (int x = 0; x < 3; x++) {
        r.p0[x] = t.p[x];
        r.e1[x] = double(t.p[3 + x]) - t.p[x];
        r.e2[x] = double(t.p[6 + x]) - t.p[x];
      }
      r.id = t.id;
      rows.push_back(r);
    }
  }
  RayAnswer nearest(const double o[3], const Vector& dir, double from = 0, int skip = 0) const {
    RayAnswer best;
    best.t = INFINITY;
    const double d[3] = {dir.x, dir.y, dir.z};
    for (const Row& r : rows) {
      if (r.id == skip) continue;
      const double pv[3] = {d[1] * r.e2[2] - d[2] * r.e2[1], d[2] * r.e2[0] - d[0] * r.e2[2],
                            d[0] * r.e2[1] - d[1] * r.e2[0]};
      const double det = r.e1[0] * pv[0] + r.e1[1] * pv[1] + r.e1[2] * pv[2];
      if (det == 0) continue;
      const double s[3] = {o[0] - r.p0[0], o[1] - r.p0[1], o[2] - r.p0[2]};
      const double u = (s[0] * pv[0] + s[1] * pv[1] + s[2] * pv[2]) / det;
      if (u < 0 || u > 1) continue;
      const double qv[3] = {s[1] * r.e1[2] - s[2] * r.e1[1], s[2] * r.e1[0] - s[0] * r.e1[2],
                            s[0] * r.e1[1] - s[1] * r.e1[0]};
      const double v = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) / det;
      if (v < 0 || u + v > 1) continue;
      const double t = (r.e2[0] * qv[0] + r.e2[1] * qv[1] + r.e2[2] * qv[2]) / det;
      if (t > from && t < best.t) best = RayAnswer{true, r.id, t};
    }
    if (!best.hit) best.t = 0;
    return best;
  }

private:
  struct Row {
    double p0[3], e1[3], e2[3];
    int id;
  };
  std::vector<Row> rows;
};

struct PointAnswer {
  bool found = false;
  double distanceSqr = 0;
};

// The brute-force point scan's helpers run unchecked by the sanitizers, as
// the scan does (their checks of its loads were most of its time), with
// plain operators only: clang inlines no checked function, not even a
// library call or a lambda, into an unchecked one.
#define TESK_POINT_ORACLE __attribute__((no_sanitize("address", "undefined")))
TESK_POINT_ORACLE inline double lowerOf(double a, double b) { return b < a ? b : a; }
TESK_POINT_ORACLE inline double upperOf(double a, double b) { return a < b ? b : a; }

// The distance of q from the box of triangle t, squared (branch-free): no
// point of the triangle is nearer.
TESK_POINT_ORACLE inline double boxDistanceSqr(const SimpleStaticTriangle& t, const double q[3]) {
  double sum = 0;
  for (int x = 0; x < 3; x++) {
    const double a = t.p[x], b = t.p[3 + x], c = t.p[6 + x];
    const double out = upperOf(0.0, upperOf(lowerOf(lowerOf(a, b), c) - q[x], q[x] - upperOf(upperOf(a, b), c)));
    sum += out * out;
  }
  return sum;
}

// Every triangle's nearest point; a triangle whose box lies farther than
// the radius or the nearest point so far (with a margin far wider than the
// rounding of the box distance) holds no nearer point and is passed over:
// the answer is that of the full scan.
TESK_POINT_ORACLE inline PointAnswer bruteForcePoint(const std::vector<SimpleStaticTriangle>& tris, const Vector& p,
                                                    float radius) {
  using TUtils::Testing::Point3;
  PointAnswer best;
  const double qv[3] = {p.x, p.y, p.z};
  const double radiusSqr = double(radius) * radius;
  const SimpleStaticTriangle* all = tris.data();
  for (size_t i = 0, n = tris.size(); i < n; i++) {
    const SimpleStaticTriangle& t = all[i];
    const double bound = best.found && best.distanceSqr < radiusSqr ? best.distanceSqr : radiusSqr;
    if (boxDistanceSqr(t, qv) > bound * (1 + 1e-6) + 1e-30) continue;
    const Point3 q{qv[0], qv[1], qv[2]};
    const Point3 a{t.p[0], t.p[1], t.p[2]}, b{t.p[3], t.p[4], t.p[5]}, c{t.p[6], t.p[7], t.p[8]};
    const double d = TUtils::Testing::distanceSqr(q, TUtils::Testing::closestPointOnTriangle(q, a, b, c));
    if (d <= radiusSqr && (!best.found || d < best.distanceSqr)) best = PointAnswer{true, d};
  }
  return best;
}

// The tree's nearest-surface search from p within radius.
inline GizmoTree::Query nearestOf(const GizmoTree& tree, const Vector& p, float radius) {
  GizmoTree::Query q;
  q.start(p, radius * radius, tree.getRootBox());
  tree.traverseNode(tree.getRoot(), q);
  return q;
}

struct TestRay {
  double o[3];
  Vector d;
};

// Rays over the box: half of them start outside it aiming through it, half inside it.
inline std::vector<TestRay> randomRays(const StaticBox& box, int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0, 1);
  std::normal_distribution<float> g;
  const Vector size = box.size();
  auto inside = [&] { return box.pmin + Vector(u(rng) * size.x, u(rng) * size.y, u(rng) * size.z); };
  std::vector<TestRay> rays;
  for (int i = 0; i < n; i++) {
    Vector d(g(rng), g(rng), g(rng));
    d = d / d.length();
    Vector o = inside();
    if (i % 2) {
      const Vector target = inside();
      o = target - d * (2 * size.length());
      const Vector to = target - o;
      d = to / to.length();
    }
    rays.push_back(TestRay{{o.x, o.y, o.z}, d});
  }
  return rays;
}

}  // namespace TeskEnvFog::Testing
