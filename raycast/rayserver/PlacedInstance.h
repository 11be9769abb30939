// A placed copy of shared geometry (SharedGeometryTable) over one shutter
// interval: the record a ray server keeps per copy and the primitive the
// copy's hits report, owned by the copy's generator, with the copy's first
// identifier as its id. It moves linearly from `start` at time0 to `end` at
// time1 (time0 == time1: it stands still at `start`, at every time), so a
// point of the shared geometry lies where the two placed points interpolate,
// as a moving triangle's corners do.
//
// A hit names the shared triangle in hit.extra[0] (its record's address),
// from which getGNormal gives the world normal at the ray's time. The server
// that keeps the record tests it; the record only reads after build, so
// render threads share it.
#pragma once
#include "framework/base/Matrix.h"
#include "raycast/rayserver/SharedGeometryTable.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <cstring>

namespace TeskRaycast {

class PlacedInstance : public GenericPrimitive {
public:
  static constexpr int typeCode = 1024;
  int getRecordSize() const override { return int(sizeof(PlacedInstance)); }
  Vector getGNormal(const RayRecord& ray) const override;
  // Its server tests it.
  int intersect(RayRecord& ray) override { return 0; }
  int getType() const override { return typeCode; }
  void getBBox(StaticBox& box) const override;
  void getBBox(MovingBox& box) const override;
  // The halves of its box (a moving one's positions or velocities): the
  // raycasters cut a copy that straddles a plane this way.
  void split(int dim, float position, StaticBox& left, StaticBox& right) override;
  void split(int dim, float position, MovingBox& left, MovingBox& right) override;

  // Places a copy of `geometry` (kept by the caller's server), moving from
  // a at t0 to b at t1 (t0 == t1: still at a).
  void setPlace(const SharedGeometry& geometry, const TraceTransform& a, const TraceTransform& b, float t0, float t1);
  bool moves() const { return time1 > time0; }
  // Whether the copy is there at a ray's time (a moving one only within its interval).
  bool presentAt(float time) const { return !moves() || (time >= time0 && time <= time1); }
  // The transform at a ray's time.
  TraceTransform at(float time) const;
  // The world p0 and (p1 - p0) x (p2 - p0) of a shared triangle at `time`.
  void plane(const SimpleStaticTriangle& triangle, float time, double p0[3], Vector& normal) const;
  // The copy's identifier of a shared one.
  int32_t placedId(int32_t sharedId) const { return int32_t(uint32_t(id) + (uint32_t(sharedId) - uint32_t(base))); }
  // Makes `hit` this copy's hit on a shared triangle (primitive, tag, extra[0]).
  void claim(RayHit& hit, const SimpleStaticTriangle* triangle) const;
  // The shared identifier a skip tag names on this copy, or 0 (none of its faces).
  int64_t sharedSkipTag(int64_t skipTag) const;

  const SharedGeometry* geometry = nullptr;
  TraceTransform start, end;
  float time0 = 0, time1 = 0;
  int32_t base = 0;      // the shared identifier that stands for id
  uint32_t span = 0;     // identifiers from base that the shared faces use
  StaticBox localBox;    // the shared geometry's
};

// The intervals of a copy placed by `count` transforms at `times`:
// place(start, end, time0, time1) for each pair of consecutive transforms;
// once with time0 == time1 for a copy that stands still, and for a pair
// without an interval, which stands still at its first transform as moving
// triangles of an empty interval do.
template <class Place>
void forEachPlacedInterval(int count, const TraceTransform* transforms, const float* times, Place&& place) {
  bool still = true;
  for (int k = 1; k < count; k++)
    if (std::memcmp(&transforms[k], &transforms[0], sizeof(TraceTransform)) != 0) still = false;
  if (still) {
    place(transforms[0], transforms[0], 0.0f, 0.0f);
    return;
  }
  for (int k = 0; k + 1 < count; k++)
    if (times[k + 1] > times[k])
      place(transforms[k], transforms[k + 1], times[k], times[k + 1]);
    else
      place(transforms[k], transforms[k], 0.0f, 0.0f);
}

}  // namespace TeskRaycast
