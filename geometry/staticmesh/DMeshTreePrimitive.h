// What the tree primitives of the static and the moving dynamic mesh share:
// the answers that only name the dynamic mesh (its shade data and shade
// instance), the per-ray hit set-up loop, and the intersection of single
// rays and packets: each ray is brought into object space, clipped to its
// held hit and handed to the mesh's own tree, and a hit is written back.
// Derived (CRTP) says how a ray at its time reaches the tree:
//   bool treeReady() const      whether there is a tree to intersect at all
//   bool objectRay(const double origin[3], const Vector& dir, float time,
//                  double nearEnd, double farEnd, int64_t skip,
//                  MeshRayRecord& r, float& blend) const
//                               the object-space ray, false for a miss
//   bool intersectTree(MeshRayRecord& r, float blend) const
// and fills one hit record (setupHit). Owner is the dynamic mesh; its
// shadeData and shadeInstance are read when a hit is shaded.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskRayPacket.h"
#include "platform/core/TeskRayServer.h"

#include <algorithm>

namespace TUtils {

template <class Derived, class Box, class Owner>
class DMeshTreePrimitive : public DynamicPrimitive<Box> {
public:
  int intersect(RayRecord& ray) override {
    const Derived& self = static_cast<const Derived&>(*this);
    if (!self.treeReady()) return 0;
    const Vector d(ray.direction[0], ray.direction[1], ray.direction[2]);
    MeshRayRecord r;
    float blend = 0;
    if (!self.objectRay(ray.origin, d, ray.time, ray.minDistance, std::min(ray.maxDistance, ray.hit.distance),
                        ray.skipTag, r, blend))
      return 0;
    if (!(r.tmin <= r.tmax) || !self.intersectTree(r, blend)) return 0;
    ray.hit.distance = r.distance;
    ray.hit.primitive = this;
    ray.hit.coords[0] = r.bary.x;
    ray.hit.coords[1] = r.bary.y;
    ray.hit.coords[2] = r.bary.z;
    ray.hit.extra[0] = uint64_t(r.faceIndex);
    ray.hit.surfaceTag = r.hitId;
    return 1;
  }
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override {
    const Derived& self = static_cast<const Derived&>(*this);
    if (!self.treeReady()) return 0;
    int any = 0;
    for (int i = 0; i < count; i++) {
      const int l = lanes[i];
      if (l < 0 || l >= RayPacket::laneCount) continue;
      const RayPacketLane& lane = packet.lanes[l];
      RayPacketHit& h = hits.lanes[l];
      // The origin widened from float.
      const double o[3] = {lane.origin[0], lane.origin[1], lane.origin[2]};
      const Vector d(lane.direction[0], lane.direction[1], lane.direction[2]);
      MeshRayRecord r;
      float blend = 0;
      if (!self.objectRay(o, d, lane.time, starts[l], h.hit ? std::min(ends[i], h.distance) : ends[i], lane.skipTag,
                          r, blend))
        continue;
      if (!(r.tmin <= r.tmax) || !self.intersectTree(r, blend)) continue;
      h.distance = r.distance;
      h.primitive = this;
      h.hitTag = r.hitId;
      h.coords[0] = r.bary.x;
      h.coords[1] = r.bary.y;
      h.coords[2] = r.bary.z;
      h.hit = 1;
      any = 1;
    }
    return any;
  }
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override {
    int filled = 0;
    for (int i = 0; i < count; i++) filled += this->setupHit(rays[indices[i]], values[indices[i]]);
    return filled;
  }
  TeskShadeData* getShadeData(const RayRecord&) override {
    return owner && owner->shadeData ? static_cast<TeskShadeData*>(owner->shadeData) : nullptr;
  }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return owner ? &owner->shadeInstance : nullptr; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override {
    return owner && owner->shadeData ? static_cast<DefaultTeskShadeData*>(owner->shadeData) : nullptr;
  }
  void* getRegistration(const RayRecord&) override { return nullptr; }
  void* getExtraData(const RayRecord&, int) override { return nullptr; }
  int isSplittable() override { return 0; }

  // The dynamic mesh (not the base's owner link, which the raycaster sets to
  // the top primitive).
  Owner* owner = nullptr;
};

}  // namespace TUtils
