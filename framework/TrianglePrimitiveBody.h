// The bodies of TrianglePrimitive; included by the source of each triangle
// kind, which instantiates its form once.
#pragma once
#include "framework/TriangleIntersection.h"
#include "framework/TrianglePrimitive.h"
#include "platform/core/TeskRayPacket.h"

namespace TUtils {

// The corners at the given time go straight into the cross product, so the result is not unit
// length: its length is twice the triangle's area, and a degenerate triangle gives a zero vector.
// existsAt is not asked.
template <class Derived, class Box>
Vector TrianglePrimitive<Derived, Box>::normalAt(float time) const {
  Vector c[3];
  self().cornersAt(time, c);
  return triangleGNormal(c[0], c[1], c[2]);
}

template <class Derived, class Box>
Vector TrianglePrimitive<Derived, Box>::getGNormal(const RayRecord& ray) const {
  return normalAt(ray.time);
}

// Without a packet there is no lane time to read, so the corners are taken at time 0.
template <class Derived, class Box>
Vector* TrianglePrimitive<Derived, Box>::getGNormal(Vector* result, const RayPacket* packet, void*, int lane) {
  *result = normalAt(packet ? packet->lanes[lane].time : 0.0f);
  return result;
}

template <class Derived, class Box>
Vector* TrianglePrimitive<Derived, Box>::getNormal(Vector* result, const RayRecord& ray) {
  *result = normalAt(ray.time);
  return result;
}

template <class Derived, class Box>
int TrianglePrimitive<Derived, Box>::intersect(RayRecord& ray) {
  if (ray.skipTag == int64_t(this->id)) return 0;
  const float time = ray.time;
  if (!self().existsAt(time)) return 0;
  Vector c[3];
  self().cornersAt(time, c);
  TriangleHit h;
  // Either of the two low bits of faceCulling turns culling on: 1, 2 and 3 cull alike, 4 does not.
  if (!intersectTriangle(c[0], c[1], c[2], ray.origin, ray.direction, (ray.faceCulling & 3) != 0, ray.testStart,
                         ray.testEnd, h))
    return 0;
  // Written only after the test has accepted, so a miss leaves ray.hit as it was.
  ray.hit.distance = h.distance;
  ray.hit.primitive = this;
  // Weights in corner order: u = 0.25 and w = 0.5 store (0.25, 0.25, 0.5).
  ray.hit.coords[0] = float(1 - h.u - h.w);
  ray.hit.coords[1] = float(h.u);
  ray.hit.coords[2] = float(h.w);
  ray.hit.surfaceTag = this->id;
  return 1;
}

template <class Derived, class Box>
int TrianglePrimitive<Derived, Box>::intersectPacket(const RayPacket& packet, RayPacketHits& hits,
                                                     const double* starts, const double* ends, const uint8_t* lanes,
                                                     int count) {
  // A triangle that stands still is read once for the whole packet.
  Vector c[3];
  if constexpr (!Derived::moves) self().cornersAt(0.0f, c);
  int any = 0;
  for (int i = 0; i < count; i++) {
    const int lane = lanes[i];
    const RayPacketLane& ray = packet.lanes[lane];
    if (ray.skipTag == int64_t(this->id)) continue;
    if constexpr (Derived::moves) {
      if (!self().existsAt(ray.time)) continue;
      self().cornersAt(ray.time, c);
    }
    // The lane's stored distance is also the limit for its next test, so it must hold a value
    // before the first one. A lane at 5 takes a hit at 3, then refuses one at 4 or another at 3.
    RayPacketHit& out = hits.lanes[lane];
    TriangleHit h;
    if (!intersectTriangleLane(c[0], c[1], c[2], ray.origin, ray.direction, starts[lane], ends[i], out.distance, h))
      continue;
    out.distance = h.distance;
    out.coords[0] = float(1 - h.u - h.w);
    out.coords[1] = float(h.u);
    out.coords[2] = float(h.w);
    out.primitive = this;
    out.hitTag = this->id;
    out.hit = 1;
    any = 1;
  }
  return any;
}

}  // namespace TUtils
