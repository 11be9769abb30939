// A motion-blurred displaced mesh face over one motion segment: a single
// MovingGrid over the whole face, at the resolution of its largest edge
// level (at most maxResolution). At initialisation it samples the
// displacement at both ends of time to bound itself; its expansion places
// the displaced vertices at time 0 and their velocities, blending sampling
// densities as the static sub-triangles do, and lets the grid make its
// cells. Corner positions and normals are kept as values extrapolated to
// time 0 plus velocities.
//
// Ownership: an element of the mesh primitive's array; owns its arrays (one
// allocation) and cells. Threads: expansion uses the caller's thread index;
// intersection and normals only read.
#pragma once
#include "geometry/displacedmesh/StaticGrid.h"

namespace TUtils {

class MovingDisplacementFunc;
class StaticDisplacementFunc;

class MovingDisplacedTriangle final : public MovingGrid {
public:
  static constexpr int type = 4128;
  // The shared max_subdivs cap keeps the grid at most this fine.
  static constexpr int maxResolution = 2048;

  MovingDisplacedTriangle() = default;
  ~MovingDisplacedTriangle() override;

  // The face at the segment's ends t0 and t1 (positions, unit normals), the
  // levels of its first sample, the face index and the triangle's id.
  void init(MovingDisplacementFunc* func, const float levels[3], const Vector p0[3], const Vector n0[3],
            const Vector p1[3], const Vector n1[3], float t0, float t1, int thread, int faceIndex,
            GeometryGenerator* owner, int id);

  int getRecordSize() const override { return int(sizeof(*this)); }
  int getType() const override { return type; }
  int64_t expandChildren(Raycaster* target, int thread) override;
  int64_t collapseChildren(Raycaster* target, int thread) override;
  bool pieceCorners(float time, Vector out[3]) const override;
  int getChildIndex(const GenericPrimitive* cell) const { return cellIndex(cell); }
  // The normal of the hit cell at the ray time, not normalised.
  Vector getGNormal(const RayRecord& hit) const override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  // The packet's shading normal is not supported: throws "Not implemented!".
  Vector* getGNormalEx(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  // The displaced surface's shading normal at a hit at the ray time.
  Vector getDisplacedNormal(const RayRecord& hit, float e) const;

  bool isExpanded() const { return positions != nullptr; }

  Vector basePositions[3], baseNormals[3];
  Vector positionVelocities[3], normalVelocities[3];
  MovingDisplacementFunc* func = nullptr;
  float levels[3] = {1, 1, 1};
  int faceIndex = -1;

private:
  Vector displacement(int thread, float u, float v, const Vector& P, float time) const;
  void cornersAt(float time, Vector p[3], Vector n[3]) const;
  int64_t arrayBytes() const;
  void freeArrays();
  Vector lo{0, 0, 0}, hi{0, 0, 0};  // the clamp of non-finite displacements
};

}  // namespace TUtils
