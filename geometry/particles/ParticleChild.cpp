/*
 * Answers ray tests and normal queries for one particle child, with one body for spheres, disks
 * and streaks, at rest or moving. Both ray entry points go through hitAt, which asks the shape for
 * its state at the ray's time and passes it to the test overload for that state. A hit then
 * records distance, child, id and coords. Nothing else of the state is kept: normalAt builds it
 * again from the same time and the recorded distance, so normals can be asked for only after a hit
 * is filled in.
 */
#include "geometry/particles/ParticleChild.h"

#include "platform/core/TeskRayPacket.h"

namespace TUtils {

// operator new ignores the size it is given and takes a block from the shape's pool, so a new
// member that changes a size must stop the build here.
static_assert(sizeof(StaticSphere) == 56 && sizeof(MovingSphere) == 80, "spheres fill their pool elements");
static_assert(sizeof(StaticDisk) == 72 && sizeof(MovingDisk) == 104, "disks fill their pool elements");
static_assert(sizeof(StaticStreak) == 104 && sizeof(MovingStreak) == 160, "streaks fill their pool elements");

namespace {

Vector laneDirection(const RayPacketLane& lane) {
  return Vector(lane.direction[0], lane.direction[1], lane.direction[2]);
}

// The overload is picked by the shape's state type. Spheres and disks leave the last argument
// alone, so it keeps the 0 set by the callers, and only spheres heed strict.
bool test(const SphereState& s, const double o[3], const Vector& d, const ParticleRaySpan& span, bool strict,
          double& t, float&) {
  return hitSphere(s, o, d, span, strict, t);
}
bool test(const DiskState& s, const double o[3], const Vector& d, const ParticleRaySpan& span, bool, double& t,
          float&) {
  return hitDisk(s, o, d, span, t);
}
bool test(const StreakState& s, const double o[3], const Vector& d, const ParticleRaySpan& span, bool, double& t,
          float& along) {
  return hitStreak(s, o, d, span, t, along);
}

Vector stateNormal(const SphereState& s, const double o[3], const Vector& d, double t) {
  const float tf = float(t);
  return Vector(float(o[0]), float(o[1]), float(o[2])) + d * tf - s.centre;
}
Vector stateNormal(const DiskState& s, const double[3], const Vector&, double) { return s.normal; }
Vector stateNormal(const StreakState& s, const double[3], const Vector&, double) { return s.normal; }

}  // namespace

template <class S>
void* ParticleChild<S>::operator new(size_t) {
  return primitivePool(S::pool).allocate();
}

template <class S>
void ParticleChild<S>::operator delete(void* p) {
  FixedBlockPool::free(p);
}

template <class S>
bool ParticleChild<S>::hitAt(const double origin[3], const Vector& dir, float time, const ParticleRaySpan& span,
                             bool single, double& distance, float& along) const {
  State s;
  // A moving shape has no state outside its own time range, so a ray at such a time misses.
  if (!shape.stateAt(time, s)) return false;
  // A single ray against a moving sphere also misses at exactly the nearest
  // distance so far.
  return test(s, origin, dir, span, single && moving, distance, along);
}

template <class S>
int ParticleChild<S>::intersect(RayRecord& ray) {
  // The whole child is skipped, so a ray carrying this id cannot hit the far side of the same
  // sphere either.
  if (ray.skipTag == int64_t(this->id)) return 0;
  const Vector dir(ray.direction[0], ray.direction[1], ray.direction[2]);
  double t;
  float along = 0;
  if (!hitAt(ray.origin, dir, ray.time, {ray.testStart, ray.testEnd, ray.hit.distance}, true, t, along)) return 0;
  ray.hit.distance = t;
  ray.hit.primitive = this;
  ray.hit.coords[0] = along;
  ray.hit.coords[1] = ray.hit.coords[2] = 0;
  ray.hit.surfaceTag = this->id;
  return hitResult;
}

template <class S>
int ParticleChild<S>::intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts,
                                      const double* ends, const uint8_t* lanes, int count) {
  int any = 0;
  for (int j = 0; j < count; j++) {
    const int lane = lanes[j];
    const RayPacketLane& ray = packet.lanes[lane];
    if (ray.skipTag == int64_t(this->id)) continue;
    RayPacketHit& out = hits.lanes[lane];
    const double origin[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
    double t;
    float along = 0;
    // starts is indexed by lane but ends by position in the lanes list: with lanes {2, 5}, the
    // second turn reads starts[5] and ends[1].
    if (!hitAt(origin, laneDirection(ray), ray.time, {starts[lane], ends[j], out.distance}, false, t, along))
      continue;
    out.distance = t;
    out.primitive = this;
    out.hitTag = this->id;
    out.coords[0] = along;
    out.coords[1] = out.coords[2] = 0;
    out.hit = 1;
    any = 1;
  }
  // A flag, not a count: 1 when at least one lane was hit.
  return any;
}

template <class S>
Vector ParticleChild<S>::normalAt(const double origin[3], const Vector& dir, float time, double t) const {
  State s;
  if (!shape.stateAt(time, s)) return Vector(0, 0, 0);
  return stateNormal(s, origin, dir, t);
}

template <class S>
Vector ParticleChild<S>::getGNormal(const RayRecord& ray) const {
  return normalAt(ray.origin, Vector(ray.direction[0], ray.direction[1], ray.direction[2]), ray.time,
                  ray.hit.distance);
}

template <class S>
Vector* ParticleChild<S>::getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) {
  if (!packet || !hits) {
    *result = Vector(0, 0, 0);
    return result;
  }
  const RayPacketLane& ray = packet->lanes[lane];
  const double origin[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
  *result = normalAt(origin, laneDirection(ray), ray.time, static_cast<RayPacketHits*>(hits)->lanes[lane].distance);
  return result;
}

// The member bodies are visible only here, so a new shape needs a line here as well as its extern
// declaration in the header.
template class ParticleChild<StaticSphereShape>;
template class ParticleChild<MovingSphereShape>;
template class ParticleChild<StaticDiskShape>;
template class ParticleChild<MovingDiskShape>;
template class ParticleChild<StaticStreakShape>;
template class ParticleChild<MovingStreakShape>;

}  // namespace TUtils
