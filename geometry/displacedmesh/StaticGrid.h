// The displaced triangle grids: one triangle cut uniformly into n*n cells (n,
// the resolution `res`, a power of two) with a displaced position stored for
// every grid vertex. StaticGrid holds one vertex array, MovingGrid positions
// at time 0 plus velocities (a vertex at ray time t is positions + t *
// velocities). A grid is an on-demand primitive: until a ray reaches its box
// it has no cells; its expansion registers one StaticGridTriangle or
// MovingGridTriangle per existing cell with the expansion target, its
// collapse takes them out and frees them. Grids never fill their own arrays:
// the displaced triangles deriving from them compute the vertices in their
// own expansion and then run expandCells.
//
// Layout: (n+1)(n+2)/2 vertices in rows i = 0..n of n+1-i columns; vertex
// (i, j) is element i(2n+3-i)/2 + j and lies at weights (1-j/n-i/n, j/n,
// i/n) of the grid's corners. Cell k < n*n is upward (i, j) = (k/n, k%n)
// with corners (i, j), (i, j+1), (i+1, j); k >= n*n is downward with
// (i, j) = ((k-n*n)/n, (k-n*n)%n) and corners (i+1, j), (i+1, j-1), (i, j).
// A cell's id is firstId + k, its index answered by cellIndex. An optional
// mask holds one bit per vertex; a cell exists when one of its corners has
// its bit set.
//
// Ownership: a grid owns its cells (pooled, locked pools) but not its arrays.
// Threads: expansion and collapse of different grids may run at once;
// intersection, normals, boxes and barycentrics only read.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "framework/base/Box.h"
#include "framework/base/Vector.h"

#include <cstdint>

namespace TUtils {

struct RayPacket;
struct RayPacketHits;

// The smallest power of two not below the largest of the three levels, 1
// for levels of at most 1 (with float logarithms).
int gridCellsPerSide(const float levels[3]);
inline int gridVertexIndex(int n, int r, int c) { return r * (2 * n - r + 3) / 2 + c; }
inline int64_t gridVertexCount(int64_t n) { return (n + 1) * (n + 2) / 2; }
// Grid points (row, column) of cell k's corners; false for no such cell.
bool gridCellPoints(int n, int k, int rows[3], int cols[3]);

// What a static grid reads of its vertices.
struct StaticGridMotion {
  using Box = StaticBox;
  static constexpr int cellType = 768, gridType = 769;

  Vector* vertices = nullptr;

  Vector vertexAt(int k, float) const { return vertices[k]; }
  bool coversTime(float) const { return true; }
  bool hasVertices() const { return vertices != nullptr; }
  void clearVertices() { vertices = nullptr; }
};

// What a moving grid reads: the vertex at t is positions + t * velocities;
// the grid covers ray times in [t0, t1).
struct MovingGridMotion {
  using Box = MovingBox;
  static constexpr int cellType = 770, gridType = 771;

  Vector* positions = nullptr;
  Vector* velocities = nullptr;
  float t0 = 0, t1 = 1;

  Vector vertexAt(int k, float time) const { return positions[k] + velocities[k] * time; }
  bool coversTime(float time) const { return time >= t0 && time < t1; }
  bool hasVertices() const { return positions != nullptr && velocities != nullptr; }
  void clearVertices() { positions = velocities = nullptr; }
};

template <class Motion>
class GridBody;

// One cell of a grid: the primitive base and its pool link; its corners are
// found from its index in the owning grid's arrays.
template <class Motion>
class GridCell final : public DynamicPrimitive<typename Motion::Box> {
public:
  using Box = typename Motion::Box;
  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  int getRecordSize() const override { return int(sizeof(*this)); }
  int getType() const override { return Motion::cellType; }
  int intersect(RayRecord& ray) override;
  // A still cell's corners and its test on them (null for a moving cell).
  GenericPrimitive::CornerTest cornerTest(Vector corners[3]) const override;
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override;
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  void getBBox(Box& box) const override;
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override;

  const GridBody<Motion>& grid() const { return *static_cast<const GridBody<Motion>*>(this->owner); }
  // The cell's corners at `time` (a static cell ignores it).
  void corners(float time, Vector out[3]) const;

  GridCell* next = nullptr;
};

using StaticGridTriangle = GridCell<StaticGridMotion>;
using MovingGridTriangle = GridCell<MovingGridMotion>;

// The grid body both grids share over their motion policy.
template <class Motion>
class GridBody : public DynamicPrimitive<typename Motion::Box>, public Motion {
public:
  using Box = typename Motion::Box;
  using Cell = GridCell<Motion>;
  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  static constexpr int cellType = Motion::cellType;

  GridBody() { this->expansionLink = &link; }
  GridBody(const GridBody&) = delete;
  GridBody& operator=(const GridBody&) = delete;
  // Frees cells a failed expansion left behind (nothing registered stays).
  ~GridBody() override { freeCells(); }

  int getRecordSize() const override { return int(sizeof(*this)); }
  int getType() const override { return Motion::gridType; }
  int64_t expandChildren(Raycaster* target, int thread) override { return expandCells(target, thread); }
  int64_t collapseChildren(Raycaster* target, int thread) override { return collapseCells(target, thread); }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override;

  // No reserved ids, resolution 0, no arrays.
  void reset();
  bool hasTriangle(int k) const;
  int cellIndex(const GenericPrimitive* cell) const { return cell->id - firstId; }
  // Corners of cell k at `time`; false for no such cell or no vertices.
  bool getTriangleVertices(int k, float time, Vector out[3]) const;
  // The barycentrics in the mesh face of cell weights w in cell k.
  bool getCellFaceBarycentrics(int k, const Vector& w, Vector& out) const;
  Vector getFaceBarycentrics(const RayRecord& hit) const;
  Vector getFaceBarycentricsBundle(const RayPacketHits& hits, int lane) const;
  // The undisplaced world point of cell weights w in cell k at `time`:
  // the piece's corners (pieceCorners) blended by the grid parameters.
  bool getOriginalPoint(int k, const Vector& w, float time, Vector& out) const;
  // The undisplaced world corners of the piece the grid covers.
  virtual bool pieceCorners(float time, Vector out[3]) const { return false; }

  // Registers every existing cell (ids reserved at the first call); the
  // bytes the cells take.
  int64_t expandCells(Raycaster* target, int thread);
  // Takes out and frees the cells; the bytes freed. Ids stay reserved.
  int64_t collapseCells(Raycaster* target, int thread);
  int cellCount() const { return count; }
  Cell* firstCell() const { return head; }

  int32_t firstId = -1;
  Box box;
  Vector corners[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int32_t res = 0;
  uint8_t* mask = nullptr;

private:
  void freeCells();
  PrimitiveExpansionLink link{this};
  Cell* head = nullptr;
  Cell* tail = nullptr;
  int count = 0;
};

struct StaticGrid : GridBody<StaticGridMotion> {};
struct MovingGrid : GridBody<MovingGridMotion> {};

extern template class GridCell<StaticGridMotion>;
extern template class GridCell<MovingGridMotion>;
extern template class GridBody<StaticGridMotion>;
extern template class GridBody<MovingGridMotion>;

}  // namespace TUtils
