// A leaf of the adaptive subdivision of a displaced face: a piece whose edges
// need at most 16 cells each, itself a StaticGrid. At creation it samples
// the displacement once over its grid for a tight box (presampling); its
// expansion places the displaced vertices, each blended between two sampling
// densities chosen from a level that follows the nearest edges, marks the
// vertices at or above the water level and lets the grid make its cells.
// Collapse frees the vertices again.
//
// Ownership: owned (pooled) by the StaticDisplacedTriangle that emitted it;
// it owns its vertex array and mask (one allocation). Threads: presampling
// and expansion run on the thread expanding it, with that thread's index;
// the shading normal only reads.
#pragma once
#include "geometry/displacedmesh/StaticGrid.h"

namespace TUtils {

class StaticDisplacementFunc;
class StaticDisplacedTriangle;

class StaticDisplacedSubTriangle final : public StaticGrid {
public:
  static constexpr int type = 4112;
  static constexpr int maxLevel = 16;  // the largest edge level of a piece

  static void* operator new(size_t size);
  static void operator delete(void* p);
  ~StaticDisplacedSubTriangle() override;

  // Stores the piece and presamples its box; `triangle` is its owner.
  void init(StaticDisplacementFunc* func, const float levels[3], const Vector positions[3], const Vector normals[3],
            const Vector faceBarycentrics[3], int thread, StaticDisplacedTriangle* triangle, int id);

  int getRecordSize() const override { return int(sizeof(*this)); }
  int getType() const override { return type; }
  int64_t expandChildren(Raycaster* target, int thread) override;
  int64_t collapseChildren(Raycaster* target, int thread) override;
  bool pieceCorners(float, Vector out[3]) const override;
  // The normal of the hit cell, not normalised.
  Vector getGNormal(const RayRecord& hit) const override;
  Vector* getNormal(Vector* result, const RayRecord& hit) override;
  // The cell index of one of its cells.
  int getChildIndex(const GenericPrimitive* cell) const { return cellIndex(cell); }

  // The displaced surface's shading normal at a hit on one of its cells, for
  // a world step e; not normalised. The bundle form reads the lane's hit.
  Vector getDisplacedNormal(const RayRecord& hit, float e) const;
  Vector getDisplacedNormalBundle(const RayPacketHits& hits, int lane, int thread, float e) const;

  bool isExpanded() const { return vertices != nullptr; }
  const float* getLevels() const { return levels; }

  Vector positions[3];
  Vector normals[3];
  StaticDisplacementFunc* func = nullptr;
  float levels[3] = {1, 1, 1};
  StaticDisplacedSubTriangle* nextPiece = nullptr;  // the owner's list

private:
  const StaticDisplacedTriangle& root() const;
  // The displacement vector at face weights (u, v) and point P, never NaN.
  Vector displacement(int thread, float u, float v, const Vector& P) const;
  Vector normalAt(const Vector& w) const;
  int64_t vertexBytes() const;
  void freeVertices();
};

}  // namespace TUtils
