// The gizmo tree's nearest-surface search (GizmoTree.h): a depth-first walk
// nearer child first, pruned by box distance, in single precision with a
// tolerance that scales with the distance found so far. Where two triangles
// are equally near (they meet at the nearest point), the commit rule keeps
// the one whose side of the surface the point lies on, so that the caller's
// front/back answer is that of the surface, not of an arbitrary neighbour.
#include "volumes/envfog/GizmoTree.h"

#include <algorithm>
#include <cmath>

namespace TeskEnvFog {

namespace {

constexpr float normalLengthFloor = 1e-12f;
constexpr float flatProjection = 1e-6f;   // below this 2D determinant (per squared edge) the face part is not tested
constexpr float thirdOf = 0.33333334f;

}  // namespace

float nearestTolerance(float d, int exponent) {
  int e = 0;
  if (d > 0) std::frexp(d, &e);
  return std::ldexp(1.0f, e + exponent);
}

template <class Triangle>
void NearestQuery<Triangle>::start(const Vector& p, float radiusSqr, const StaticBox& rootBox, int exponent) {
  point = p;
  pruningRadiusSqr = bestSqr = radiusSqr;
  toleranceExponent = exponent;
  tolerance = nearestTolerance(radiusSqr, toleranceExponent);
  nearestPoint = Vector(0, 0, 0);
  nearestTriangle = nullptr;
  found = -1;
  nodeBox = rootBox;
}

template <class Triangle, int TB, int NB>
int SDTree<Triangle, TB, NB>::closestPointOnTriangle(const Triangle& t, Query& q) {
  const Vector p0 = t.vertex(0), p1 = t.vertex(1), p2 = t.vertex(2);
  const Vector& P = q.point;
  const Vector e1 = p1 - p0, e2 = p2 - p0, w = P - p0;
  const float ww = dotf(w, w), e1e1 = dotf(e1, e1), e2e2 = dotf(e2, e2);
  if (ww > 2.0f * (std::max(e1e1, e2e2) + q.pruningRadiusSqr)) return 0;

  float tol = nearestTolerance(q.bestSqr, q.toleranceExponent);
  float limit = q.bestSqr + tol;
  bool any = false;
  // A candidate within the tolerance of the best takes its place (ties go to
  // the later one), but only a nearer one lowers the best and the limit: were
  // a tie to raise them, a run of faces each barely farther than the last
  // would walk the answer away from the nearest point.
  auto offer = [&](float d, const Vector& at) {
    if (!(d <= limit)) return;
    if (d < q.bestSqr) {
      q.bestSqr = d;
      tol = nearestTolerance(d, q.toleranceExponent);
      limit = d + tol;
    }
    q.found = 1;
    q.nearestPoint = at;
    q.nearestTriangle = &t;
    any = true;
  };
  // Later candidates win ties: vertices, then edges, then the face.
  offer(ww, p0);
  const Vector w1 = P - p1;
  offer(dotf(w1, w1), p1);
  const Vector w2 = P - p2;
  offer(dotf(w2, w2), p2);
  auto edge = [&](const Vector& from, const Vector& e, const Vector& rel, float relSqr, float eSqr) {
    const float s = float(dotd(e, rel) / double(eSqr));
    if (s > 0 && s < 1) offer(relSqr - s * s * eSqr, from + e * s);
  };
  edge(p0, e1, w, ww, e1e1);
  edge(p0, e2, w, ww, e2e2);
  const Vector f = p2 - p1;
  edge(p1, f, w1, dotf(w1, w1), dotf(f, f));

  const Vector m = crossf(e1, e2);
  const float mm = dotf(m, m);
  const double h = dotd(m, w);
  const float d = float(h * h / double(mm));
  if (d <= limit) {
    const float tm = float(-h / double(mm));
    const Vector proj = w + m * tm;  // P projected onto the plane, relative to p0
    const float ax = std::fabs(m.x), ay = std::fabs(m.y), az = std::fabs(m.z);
    const int dominant = (ax >= ay && ax > az) ? 0 : (ay > ax && ay > az) ? 1 : 2;
    const int u = (dominant + 1) % 3, v = (dominant + 2) % 3;
    const float det = e1[u] * e2[v] - e1[v] * e2[u];
    // Only a sliver's projection is too flat to solve: |det| is measured
    // against the edges, so that small triangles of a finely meshed model
    // (the bunny's are about 1e-6 in area) keep their face points.
    if (std::fabs(det) >= flatProjection * std::max(e1e1, e2e2)) {
      const float b1 = (proj[u] * e2[v] - proj[v] * e2[u]) / det;
      const float b2 = (e1[u] * proj[v] - e1[v] * proj[u]) / det;
      if (b1 >= 0 && b2 >= 0 && b1 + b2 <= 1) offer(d, P + m * tm);
    }
  }
  if (!any) return 0;
  q.tolerance = tol;
  return 1;
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::commit(const Triangle& t, Query& q, Query& committed) {
  const StaticBox box = q.nodeBox;
  auto keep = [&] {
    committed = q;
  };
  // Every nearer commit narrows the search: nodes beyond the best are not visited.
  if (q.bestSqr < q.pruningRadiusSqr) q.pruningRadiusSqr = q.bestSqr;
  if (!committed.nearestTriangle) {
    keep();
    return;
  }
  if (&t == committed.nearestTriangle) return;
  if (committed.bestSqr <= std::max(committed.tolerance, q.tolerance) + q.bestSqr) {
    // Equally near: t counts only when it lies on P's side of the committed
    // triangle's plane.
    const Triangle& c = *committed.nearestTriangle;
    const Vector c0 = c.vertex(0);
    Vector N = TeskRaycast::triangleNormal(c.vertex(1) - c0, c.vertex(2) - c0);
    const float len = N.length();
    if (len > normalLengthFloor) N = N / len;
    const Vector centre = (t.vertex(0) + t.vertex(1) + t.vertex(2)) * thirdOf;
    const bool centreAbove = dotf(centre - q.nearestPoint, N) > 0;
    const bool pointAbove = dotf(q.point - q.nearestPoint, N) > 0;
    if (centreAbove != pointAbove) {
      q = committed;
      q.nodeBox = box;
    } else {
      keep();
    }
    return;
  }
  keep();
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::searchNode(const SDTreeNode* node, Query& q, Query& committed) const {
  if (!node) return;
  if (!node->isLeaf()) {
    const int a = node->axis();
    const float s = node->split;
    StaticBox left = q.nodeBox, right = q.nodeBox;
    left.pmax[a] = s;
    right.pmin[a] = s;
    const SDTreeNode* children = node->children();
    const bool rightFirst = s < q.point[a];
    const StaticBox& firstBox = rightFirst ? right : left;
    const StaticBox& secondBox = rightFirst ? left : right;
    q.nodeBox = firstBox;
    searchNode(children + (rightFirst ? 1 : 0), q, committed);
    if (secondBox.distanceSqr(q.point) < q.pruningRadiusSqr) {
      q.nodeBox = secondBox;
      searchNode(children + (rightFirst ? 0 : 1), q, committed);
    }
    return;
  }
  const Triangle* const* run = node->template run<Triangle>();
  for (int i = node->count - 1; i >= 0; i--)
    if (closestPointOnTriangle(*run[i], q)) commit(*run[i], q, committed);
}

template <class Triangle, int TB, int NB>
int SDTree<Triangle, TB, NB>::traverseNode(const SDTreeNode* node, Query& q) const {
  if (!node) return -1;
  Query committed = q;
  committed.nearestTriangle = nullptr;
  searchNode(node, q, committed);
  return q.found;
}

template struct NearestQuery<SimpleStaticTriangle>;
template int SDTree<SimpleStaticTriangle, 20000, 20000>::traverseNode(const SDTreeNode*, Query&) const;
template int SDTree<SimpleStaticTriangle, 20000, 20000>::closestPointOnTriangle(const SimpleStaticTriangle&,
                                                                                Query&);

}  // namespace TeskEnvFog
