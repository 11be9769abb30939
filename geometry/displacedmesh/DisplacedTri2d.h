// The 2D displaced triangles: one per mesh face of a 2D-displaced mesh (or
// one per face and motion segment), children of the displaced-mesh
// primitive while it is expanded. A triangle stores only its corners,
// normals, uv and derivatives and the height range and tree node that
// DisplacementMap2d::setupTriangle chose; the surface itself is the shared
// map's height field, which intersects rays above the triangle. A hit
// carries the cell data of Tri2dHit in the ray's three extra words, which
// the normal queries read back.
//
// The static and moving forms share one body over a motion policy: the
// moving one keeps the corners and normals at time 0 (base) with their
// velocities over [t0, t1], and answers a ray through the static surface
// at the ray's time, built on the calling thread's stack.
//
// Filled by the owning primitive during an expansion; afterwards read-only,
// from any render thread.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/displacedmesh/DisplacementMap2d.h"
#include "platform/core/TeskRayPacket.h"

namespace TUtils {

struct StaticTri2dMotion {
  using Box = StaticBox;
  static constexpr int moving = 0;
};

struct MovingTri2dMotion {
  using Box = MovingBox;
  static constexpr int moving = 1;
  float t0 = 0, t1 = 0;
  Vector positionVelocities[3], normalVelocities[3];
};

// The flip flag of a face: whether its uv mapping is mirrored relative to
// its normal. Also gives the face's position derivatives along u and v
// (zero when the uv are degenerate along that direction).
int computeUVFlip(const Vector p[3], const float u[3], const float v[3], Vector* dPdu = nullptr,
                  Vector* dPdv = nullptr);

template <class Motion>
class DisplacedTri2d : public BunchPrimitive<typename Motion::Box> {
public:
  using Box = typename Motion::Box;
  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::getNormal;
  using GenericPrimitive::split;

  int isDynamic() override { return 0; }
  int getRecordSize() const override { return int(sizeof(*this)); }
  int getIndex() override { return -1; }
  int getType() const override { return 0; }
  int isSplittable() override { return 0; }
  void getBBox(Box& out) const override;
  void split(int axis, float position, Box& left, Box& right) override;
  int intersect(RayRecord& ray) override;
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override;
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  // The shading normal of a packet lane (hits: its RayPacketHits).
  Vector getNormalBunch(const RayPacket& packet, const RayPacketHits& hits, int lane, int threadIndex) const;

  // The moving form: stores owner, face id and time range, and the linear
  // motion of corners and normals between the two ends.
  void setMotion(const Vector p0[3], const Vector n0[3], const Vector p1[3], const Vector n1[3], float t0, float t1,
                 GeometryGenerator* owner, int id);
  // The surface at `time`: the stored one (static), or built into
  // `scratch`; null for a time outside the segment.
  const Tri2dSurface* at(float time, Tri2dSurface& scratch) const;

  Tri2dSurface surface;  // static: the corners; moving: the corners at time 0
  Motion motion;

private:
  int search(const Tri2dSurface& s, const float origin[3], const float direction[3], float time, double tmin,
             double tmax, double nearest, int64_t skipTag, Tri2dHit& hit) const;
  Vector geometricNormal(const Tri2dSurface& s, const float cell[6]) const;
  Vector shadingNormal(const Tri2dSurface& s, const float cell[6], int threadIndex) const;
};

extern template class DisplacedTri2d<StaticTri2dMotion>;
extern template class DisplacedTri2d<MovingTri2dMotion>;

class StaticDisplacedTri2d final : public DisplacedTri2d<StaticTri2dMotion> {};
class MovingDisplacedTri2d final : public DisplacedTri2d<MovingTri2dMotion> {};

// The six cell floats of a hit in and out of a ray's three extra words.
void packTri2dCell(const Tri2dHit& hit, uint64_t extra[3]);
void unpackTri2dCell(const uint64_t extra[3], float cell[6]);

}  // namespace TUtils
