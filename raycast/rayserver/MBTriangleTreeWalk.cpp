// The motion-blur tree's walk: the nearest hit of a ray at its time, front
// to back through the time and space splits, each moving triangle tested at
// the ray's time in double precision.
#include "raycast/rayserver/MBTriangleTree.h"

#include <algorithm>
#include <cmath>

namespace TeskRaycast {

// The hit distance on entry bounds the search as maxDistance does: only a nearer hit replaces the
// one the ray already has, and 0 means the old one stands.
int MBTriangleTree::intersect(RayRecord& ray) const {
  if (!root || (root->isLeaf() && root->leafCount() == 0)) return 0;
  double start = ray.minDistance;
  double end = std::min(ray.hit.distance, ray.maxDistance);
  for (int a = 0; a < 3; a++) {
    const int s = ray.dirSign[a];
    const double lo = (double(s ? rootRegion.box.pmax[a] : rootRegion.box.pmin[a]) - ray.origin[a]) * ray.invDirection[a];
    const double hi = (double(s ? rootRegion.box.pmin[a] : rootRegion.box.pmax[a]) - ray.origin[a]) * ray.invDirection[a];
    if (lo > start) start = lo;
    if (hi < end) end = hi;
  }
  if (!(end * (1.0 + 1.0 / 1048576.0) >= start)) return 0;

  struct Entry {
    const MBNode* node;
    double start, end;
  };
  // A depth of 127 gives 2 * 127 + 2 = 256 entries and still fits the local array; alloca memory
  // would last until this function returns.
  const size_t room = size_t(2 * std::max(1, maxDepth.load(std::memory_order_relaxed)) + 2);
  Entry local[256];
  Entry* stack = room <= 256 ? local : static_cast<Entry*>(__builtin_alloca(sizeof(Entry) * room));
  int sp = 0;

  const float t = ray.time;
  const int culling = ray.faceCulling & 3;
  const double dir[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
  bool found = false;
  const MBNode* node = root;
  for (;;) {
    ray.hit.visitedNodes++;
    if (!node->isLeaf()) {
      const int a = node->axis();
      const MBNode* children = node->children();
      if (a == 3) {
        // Only one side of a time split covers the ray's time, so nothing is deferred; a time
        // equal to the split goes to the lower child.
        node = node->split < t ? children + 1 : children;
        continue;
      }
      // The plane travels with the node, so the origin is moved back by the node's travel up to t
      // and the split is then met as if it stood still.
      const double o = ray.origin[a] - double(node->velocity[a]) * t;
      const double d = (double(node->split) - o) * ray.invDirection[a];
      const int sign = ray.dirSign[a];
      if (std::isnan(d)) {
        // The ray runs inside the plane: both sides may hold its hit.
        stack[sp++] = Entry{children + (1 - sign), start, end};
        node = children + sign;
      } else if ((d - end) * (d - start) > 0) {
        // The plane lies outside the interval, so one child is enough: with d = 2, interval [3, 5]
        // and sign 0, the ray is already past it and takes the upper child.
        node = children + (sign ^ int(d < start));
      } else {
        stack[sp++] = Entry{children + (1 - sign), d, end};
        end = d;
        node = children + sign;
      }
      continue;
    }
    const uint32_t count = node->leafCount();
    if (count) {
      // The slack keeps a hit on a split plane from falling between two neighbouring leaves
      // through rounding.
      const double lo = std::max(ray.minDistance, start * 0.99999 - 0.00001);
      double hi = std::min(ray.hit.distance, end * 1.00001 + 0.00001);
      SimpleMovingTriangle* const* faces = node->faces();
      for (uint32_t i = 0; i < count; i++) {
        const SimpleMovingTriangle* tri = faces[i];
        if (int64_t(tri->id) == ray.skipTag || !tri->activeAt(t)) continue;
        const float f = tri->fraction(t);
        double p0[3], e1[3], e2[3];
        for (int a = 0; a < 3; a++) {
          p0[a] = tri->p[a] + (tri->q[a] - tri->p[a]) * f;
          e1[a] = tri->p[3 + a] + (tri->q[3 + a] - tri->p[3 + a]) * f;
          e2[a] = tri->p[6 + a] + (tri->q[6 + a] - tri->p[6 + a]) * f;
        }
        const double nx = e1[1] * e2[2] - e1[2] * e2[1];
        const double ny = e1[2] * e2[0] - e1[0] * e2[2];
        const double nz = e1[0] * e2[1] - e1[1] * e2[0];
        const double det = nx * dir[0] + ny * dir[1] + nz * dir[2];
        const double sx = p0[0] - ray.origin[0], sy = p0[1] - ray.origin[1], sz = p0[2] - ray.origin[2];
        const double num = nx * sx + ny * sy + nz * sz;
        // Tests lo < num / det < hi without dividing, for either sign of det: num 6, det 2, lo 1,
        // hi 5 gives 4 * -4 < 0. A det of 0 gives a square, which is never negative, so parallel
        // triangles drop out before the divisions below.
        if (!((num - lo * det) * (num - hi * det) < 0)) continue;
        if (culling == 1 && det >= 0) continue;
        if (culling >= 2 && det <= 0) continue;
        const double qx = sy * dir[2] - sz * dir[1], qy = sz * dir[0] - sx * dir[2], qz = sx * dir[1] - sy * dir[0];
        const double b1 = (e2[0] * qx + e2[1] * qy + e2[2] * qz) / det;
        // True outside [0, 1]: -0.2 < 0.04 and 1.2 < 1.44, but not 0.5 < 0.25.
        if (b1 < b1 * b1) continue;
        const double b2 = -(e1[0] * qx + e1[1] * qy + e1[2] * qz) / det;
        if ((b2 - 1 + b1) * b2 > 0) continue;
        hi = num / det;
        ray.testEnd = hi;
        ray.hit.distance = hi;
        ray.hit.primitive = const_cast<SimpleMovingTriangle*>(tri);
        ray.hit.surfaceTag = int64_t(tri->id);
        ray.hit.coords[0] = float(1 - b1 - b2);
        ray.hit.coords[1] = float(b1);
        ray.hit.coords[2] = float(b2);
        found = true;
      }
    }
    if (sp == 0) break;
    --sp;
    node = stack[sp].node;
    start = stack[sp].start;
    end = std::min(stack[sp].end, ray.hit.distance);
    if (start > ray.hit.distance) break;
  }
  return found ? 1 : 0;
}

}  // namespace TeskRaycast
