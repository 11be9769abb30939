#include "framework/StaticTriangle.h"

#include "framework/PrimitivePools.h"
#include "framework/TriangleBoxSplit.h"
#include "framework/TriangleIntersection.h"
#include "platform/core/TeskRayPacket.h"

namespace TUtils {

static_assert(sizeof(StaticTriangle) == 80, "a static triangle fills an 80-byte pool element");

void* StaticTriangle::operator new(size_t) { return primitivePool(poolStaticTriangle).allocate(); }
void StaticTriangle::operator delete(void* p) { FixedBlockPool::free(p); }

void StaticTriangle::setVertices(const Vector& a, const Vector& b, const Vector& c) {
  const Vector v[3] = {a, b, c};
  for (int k = 0; k < 3; k++) {
    p[3 * k] = v[k].x;
    p[3 * k + 1] = v[k].y;
    p[3 * k + 2] = v[k].z;
  }
}

Vector StaticTriangle::getGNormal(const RayRecord&) const { return triangleGNormal(vertex(0), vertex(1), vertex(2)); }

Vector* StaticTriangle::getGNormal(Vector* result, const RayPacket*, void*, int) {
  *result = triangleGNormal(vertex(0), vertex(1), vertex(2));
  return result;
}

Vector* StaticTriangle::getNormal(Vector* result, const RayRecord&) {
  *result = triangleGNormal(vertex(0), vertex(1), vertex(2));
  return result;
}

int StaticTriangle::intersect(RayRecord& ray) {
  if (ray.skipTag == int64_t(id)) return 0;
  TriangleHit h;
  if (!intersectTriangle(vertex(0), vertex(1), vertex(2), ray.origin, ray.direction, (ray.faceCulling & 3) != 0,
                         ray.testStart, ray.testEnd, h))
    return 0;
  ray.hit.distance = h.distance;
  ray.hit.primitive = this;
  ray.hit.coords[0] = float(1 - h.u - h.w);
  ray.hit.coords[1] = float(h.u);
  ray.hit.coords[2] = float(h.w);
  ray.hit.surfaceTag = id;
  return 1;
}

int StaticTriangle::intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts,
                                    const double* ends, const uint8_t* lanes, int count) {
  const Vector p0 = vertex(0), p1 = vertex(1), p2 = vertex(2);
  int any = 0;
  for (int i = 0; i < count; i++) {
    const int lane = lanes[i];
    const RayPacketLane& ray = packet.lanes[lane];
    if (ray.skipTag == int64_t(id)) continue;
    RayPacketHit& out = hits.lanes[lane];
    TriangleHit h;
    if (!intersectTriangleLane(p0, p1, p2, ray.origin, ray.direction, starts[lane], ends[i], out.distance, h)) continue;
    out.distance = h.distance;
    out.coords[0] = float(1 - h.u - h.w);
    out.coords[1] = float(h.u);
    out.coords[2] = float(h.w);
    out.primitive = this;
    out.hitTag = id;
    out.hit = 1;
    any = 1;
  }
  return any;
}

void StaticTriangle::getBBox(StaticBox& box) const {
  box.init();
  for (int k = 0; k < 3; k++) box.addPoint(vertex(k));
}

void StaticTriangle::split(int axis, float position, StaticBox& left, StaticBox& right) {
  const Vector v[3] = {vertex(0), vertex(1), vertex(2)};
  splitTriangleBox(v, axis, position, left, right);
}

}  // namespace TUtils
