#include "framework/MovingTriangle.h"

#include "framework/PrimitivePools.h"
#include "framework/TriangleBoxSplit.h"
#include "framework/TriangleIntersection.h"
#include "platform/core/TeskRayPacket.h"

namespace TUtils {

static_assert(sizeof(MovingTriangle) == 120, "a moving triangle fills a 120-byte pool element");

void* MovingTriangle::operator new(size_t) { return primitivePool(poolMovingTriangle).allocate(); }
void MovingTriangle::operator delete(void* p) { FixedBlockPool::free(p); }

void MovingTriangle::setFromEnds(const Vector p0[3], const Vector p1[3], float time0, float time1) {
  t0 = time0;
  t1 = time1;
  const float dt = time1 - time0;
  for (int k = 0; k < 3; k++) {
    const Vector motionK = dt != 0 ? (p1[k] - p0[k]) / dt : Vector(0, 0, 0);
    const Vector start = p0[k] - motionK * time0;
    for (int c = 0; c < 3; c++) {
      a[3 * k + c] = start[c];
      r[3 * k + c] = motionK[c];
    }
  }
}

Vector MovingTriangle::getGNormal(const RayRecord& ray) const {
  return triangleGNormal(vertexAt(0, ray.time), vertexAt(1, ray.time), vertexAt(2, ray.time));
}

Vector* MovingTriangle::getGNormal(Vector* result, const RayPacket* packet, void*, int lane) {
  const float time = packet ? packet->lanes[lane].time : 0.0f;
  *result = triangleGNormal(vertexAt(0, time), vertexAt(1, time), vertexAt(2, time));
  return result;
}

Vector* MovingTriangle::getNormal(Vector* result, const RayRecord& ray) {
  *result = getGNormal(ray);
  return result;
}

int MovingTriangle::intersect(RayRecord& ray) {
  if (ray.skipTag == int64_t(id)) return 0;
  const float time = ray.time;
  if (time < t0 || time >= t1) return 0;
  TriangleHit h;
  if (!intersectTriangle(vertexAt(0, time), vertexAt(1, time), vertexAt(2, time), ray.origin, ray.direction,
                         (ray.faceCulling & 3) != 0, ray.testStart, ray.testEnd, h))
    return 0;
  ray.hit.distance = h.distance;
  ray.hit.primitive = this;
  ray.hit.coords[0] = float(1 - h.u - h.w);
  ray.hit.coords[1] = float(h.u);
  ray.hit.coords[2] = float(h.w);
  ray.hit.surfaceTag = id;
  return 1;
}

int MovingTriangle::intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts,
                                    const double* ends, const uint8_t* lanes, int count) {
  int any = 0;
  for (int i = 0; i < count; i++) {
    const int lane = lanes[i];
    const RayPacketLane& ray = packet.lanes[lane];
    if (ray.skipTag == int64_t(id)) continue;
    const float time = ray.time;
    if (!(time >= t0 && time < t1)) continue;
    RayPacketHit& out = hits.lanes[lane];
    TriangleHit h;
    if (!intersectTriangleLane(vertexAt(0, time), vertexAt(1, time), vertexAt(2, time), ray.origin, ray.direction,
                               starts[lane], ends[i], out.distance, h))
      continue;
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

void MovingTriangle::getBBox(MovingBox& box) const {
  box = MovingBox();
  box.setTimes(t0, t1);
  for (int k = 0; k < 3; k++) {
    box.pbox.addPoint(position(k));
    box.vbox.addPoint(motion(k));
  }
}

void MovingTriangle::split(int code, float x, MovingBox& left, MovingBox& right) {
  const Vector pos[3] = {position(0), position(1), position(2)};
  const Vector mot[3] = {motion(0), motion(1), motion(2)};
  splitMovingTriangleBox(pos, mot, t0, t1, code, x, left, right);
}

}  // namespace TUtils
