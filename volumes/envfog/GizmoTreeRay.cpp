// The gizmo tree's ray query (GizmoTree.h): an iterative front-to-back walk
// on the calling thread's stack, leaves testing a slightly widened interval,
// triangles tested in double precision on their single-precision corners.
#include "volumes/envfog/GizmoTree.h"

#include <algorithm>
#include <cmath>

namespace TeskEnvFog {

namespace {

constexpr double inverseClamp = 1e18;
// The root box test lets a ray through when near exceeds far by less than this factor.
constexpr double boxSlack = 1.0000009536743164;
// A leaf tests [near (1 - 1e-5) - 1e-5, far (1 + 1e-5) + 1e-5].
constexpr double leafLowScale = 0.99999, leafHighScale = 1.00001, leafPad = 1e-5;

struct StackEntry {
  const SDTreeNode* node;
  double nearDistance, farDistance;
  double unused;
};
static_assert(sizeof(StackEntry) == 32, "the stack buffers are sized for 32-byte entries");

struct D3 {
  double x, y, z;
};
inline D3 widen(const Vector& v) { return D3{v.x, v.y, v.z}; }
inline double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 cross(const D3& a, const D3& b) {
  return D3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The distance at which the ray crosses t strictly inside (lo, hi) within
// the triangle's edges (inclusive), or false. Both sides count.
template <class Triangle>
bool hitTriangle(const Triangle& tri, const GizmoRay<Triangle>& ray, double lo, double hi, double& t) {
  const Vector p0 = tri.vertex(0);
  const D3 e1 = widen(tri.vertex(1) - p0), e2 = widen(tri.vertex(2) - p0);
  const D3 n = cross(e1, e2);
  const D3 w{double(p0.x) - ray.origin[0], double(p0.y) - ray.origin[1], double(p0.z) - ray.origin[2]};
  const D3 d{ray.direction[0], ray.direction[1], ray.direction[2]};
  const double den = dot(d, n), num = dot(n, w);
  // Parallel rays give den = 0 and a product of num^2 >= 0: never a hit.
  if ((num - lo * den) * (num - hi * den) >= 0) return false;
  const D3 c = cross(w, d);
  const double b1 = dot(e2, c) / den;
  if (b1 < b1 * b1) return false;
  const double b2 = -dot(e1, c) / den;
  if ((b1 + b2 - 1) * b2 > 0) return false;
  if (tri.id == ray.skipId) return false;
  t = num / den;
  return true;
}

}  // namespace

template <class Triangle>
void GizmoRay<Triangle>::setRay(const double o[3], const Vector& d) {
  for (int a = 0; a < 3; a++) {
    origin[a] = o[a];
    direction[a] = d[a];
    invDirection[a] = std::clamp(1.0 / double(d[a]), -inverseClamp, inverseClamp);
    negative[a] = std::signbit(d[a]) ? 1 : 0;
  }
}

template <class Triangle, int TB, int NB>
int SDTree<Triangle, TB, NB>::intersect(Ray& ray) const {
  if (!root || ray.threadIndex < 0 || ray.threadIndex >= stackCount) return 0;
  for (int a = 0; a < 3; a++) {
    const double nearPlane = ray.negative[a] ? rootBox.pmax[a] : rootBox.pmin[a];
    const double farPlane = ray.negative[a] ? rootBox.pmin[a] : rootBox.pmax[a];
    ray.nearDistance = std::max(ray.nearDistance, (nearPlane - ray.origin[a]) * ray.invDirection[a]);
    ray.farDistance = std::min(ray.farDistance, (farPlane - ray.origin[a]) * ray.invDirection[a]);
  }
  if (ray.nearDistance > boxSlack * ray.farDistance) return 0;

  StackEntry* stack = static_cast<StackEntry*>(stacks[ray.threadIndex].buffer);
  if (!stack) return 0;
  int top = 0;
  bool hit = false;
  const SDTreeNode* node = root;
  for (;;) {
    while (node && !node->isLeaf()) {
      const int a = node->axis();
      const double t = (double(node->split) - ray.origin[a]) * ray.invDirection[a];
      const SDTreeNode* children = node->children();
      if ((t - ray.farDistance) * (t - ray.nearDistance) > 0) {
        // The plane lies outside [near, far]: only one child is crossed.
        node = children + (ray.negative[a] ^ (t < ray.nearDistance ? 1 : 0));
      } else {
        stack[top++] = StackEntry{children + (1 - ray.negative[a]), t, ray.farDistance, 0.0};
        ray.farDistance = t;
        node = children + ray.negative[a];
      }
    }
    if (node && node->count > 0) {
      const double lo = std::max(ray.floor, ray.nearDistance * leafLowScale - leafPad);
      double hi = std::min(ray.best, ray.farDistance * leafHighScale + leafPad);
      const Triangle* const* run = node->template run<Triangle>();
      for (int i = node->count - 1; i >= 0; i--) {
        double t;
        if (!hitTriangle(*run[i], ray, lo, hi, t)) continue;
        ray.best = hi = t;
        ray.hitTriangle = run[i];
        ray.hitId = run[i]->id;
        hit = true;
      }
    }
    if (top == 0) break;
    const StackEntry& e = stack[--top];
    ray.nearDistance = e.nearDistance;
    ray.farDistance = e.farDistance;
    if (ray.best < ray.nearDistance) break;
    node = e.node;
  }
  return hit && ray.best <= ray.limit ? 1 : 0;
}

template struct GizmoRay<SimpleStaticTriangle>;
template int SDTree<SimpleStaticTriangle, 20000, 20000>::intersect(Ray&) const;

}  // namespace TeskEnvFog
