// The 2D displaced-mesh primitives: the displaced-mesh primitive (its box,
// corners and shade objects) with 2D displaced triangles as children.
// Expanding looks up the map channel that the instance's map_channel names
// and makes one StaticDisplacedTri2d (static) or MovingDisplacedTri2d
// (moving, over the segment) per face with a normal: world corners and unit
// normals, uv, per-vertex position derivatives along u and v, the flip
// flag, then registration with the instance's DisplacementMap2d. A
// segment whose start mesh lacks the channel makes no children and warns
// once. Hits on the children come back here for the face, its weights and
// the normals; both forms share one body over the motion flag.
//
// Created and deleted by DisplacedMeshInstance; expansion and collapse run
// on one render thread at a time (the raycaster sees to it), hit questions
// only read, from any thread.
#pragma once
#include "geometry/displacedmesh/DisplacedMeshPrimitive.h"
#include "geometry/displacedmesh/DisplacedTri2d.h"

#include <atomic>

namespace TUtils {

class MapChannel;

template <int Moving>
class DisplacedMeshPrimitive2d : public DisplacedMeshPrimitive<Moving> {
public:
  using Tri = std::conditional_t<Moving != 0, MovingDisplacedTri2d, StaticDisplacedTri2d>;

  DisplacedMeshPrimitive2d(DisplacedMeshInstance* instance, int segment)
      : DisplacedMeshPrimitive<Moving>(instance, segment) {}
  ~DisplacedMeshPrimitive2d() override;

  int getRecordSize() const override { return int(sizeof(*this)); }
  int64_t expandChildren(Raycaster* raycaster, int threadIndex) override;
  int64_t collapseChildren(Raycaster* raycaster, int threadIndex) override;
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  // The bundle form: each listed lane's record, its shading normal the
  // triangle's own (not turned for a mirroring transform).
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;

  int triangleCount() const { return numTriangles; }
  const Tri& triangle(int i) const { return triangles[size_t(i)]; }
  int triangleFirstId() const { return firstTriangleId; }

private:
  // Face f's uv and per-vertex position derivatives (world, per uv unit).
  void faceMapping(MapChannel* channel, int f, float u[3], float v[3], Vector dPdu[3], Vector dPdv[3]) const;
  int64_t releaseTriangles(Raycaster* raycaster, int threadIndex);
  int fillHit(const RayRecord& hit, IntersectionData& info, bool bundle);

  std::unique_ptr<Tri[]> triangles;
  int numTriangles = 0;
  int firstTriangleId = -1;
  std::atomic<int> warnedChannel{0};
};

extern template class DisplacedMeshPrimitive2d<0>;
extern template class DisplacedMeshPrimitive2d<1>;

class StaticDisplacedMeshPrimitive_2d final : public DisplacedMeshPrimitive2d<0> {
public:
  explicit StaticDisplacedMeshPrimitive_2d(DisplacedMeshInstance* instance) : DisplacedMeshPrimitive2d(instance, 0) {}
};

class MovingDisplacedMeshPrimitive_2d final : public DisplacedMeshPrimitive2d<1> {
public:
  using DisplacedMeshPrimitive2d::DisplacedMeshPrimitive2d;
};

}  // namespace TUtils
