// A subdivision patch: one smoothed face (a triangle, N = 3, or a quad of two
// triangles across a hidden edge, N = 4) refined from the rings of its
// corners level by level to the finest level of its sides, moved to the limit
// surface, optionally given tangents and normals, and handed to visitors.
// T is Vector (static) or VectorPair (the two ends of a motion segment, every
// rule applying the same weights to both).
//
// The patch is split into elements that each own the rules of their part of
// the grid: a SubdivVertex per corner (its ring, ping-ponged in place), a
// SubdivEdge per side (the side's line and the border line beyond it) and an
// interior (SubdivPatchInterior.h). Each corner and side computes its limit
// data at its own level (the mesh's vertex level, the side's level), so that
// every patch sharing a corner or a side gets the same bits there whatever its
// own finest level; the rules are written so that the order of the floating-
// point operations does not depend on which patch runs them (ring sums start
// at the ring's canonical entry, side rules pair terms that swap when the two
// faces swap).
//
// The grid (one block, rows through a pointer table) has a border of one point
// beyond every side; each element holds two halves: the latest level and the
// one the next pass writes (gridBuffer). Triangle grid: row r has columns
// 0..r+1, the patch's points are (r, 1..r) for r = 1..size, corners (1,1),
// (size,1), (size,size). Quad grid: (size+2)^2, corners (1,1), (size,1),
// (size,size), (1,size).
//
// A patch lives for one tessellation on one thread: created, subdivided,
// optionally given derivatives, visited, optionally blended, deleted. Every
// ring must hold at least its centre (a triangle corner two neighbours, a quad
// corner three): a patch with a shorter ring asserts, and without assertions
// it has no points.
#pragma once
#include "framework/base/BitArray.h"
#include "geometry/smoothedmesh/GridCallbacks.h"
#include "geometry/smoothedmesh/MeshInfoProvider.h"
#include "geometry/smoothedmesh/RingCollector.h"
#include "geometry/smoothedmesh/SubdivPoint.h"

#include <memory>

namespace TUtils {

class SubdivPatchInterface {
public:
  virtual ~SubdivPatchInterface() = default;
  // Refines to the finest level; the grid then holds the limit surface.
  virtual void subdivide() = 0;
  // Tangent 1, tangent 2 and normal of every grid point (after subdivide).
  virtual void computeDerivatives() = 0;
  virtual void forEachTriangle(TriangleCallback& visitor) = 0;
  virtual void forEachGridPoint(VertexCallback& visitor, bool wantUVW) = 0;
  // Puts the points of every side coarser than the patch on straight segments
  // between that side's own-level points.
  virtual void blendCoarseEdges() = 0;
};

struct GridPos {
  int row = 0, col = 0;
};

template <class T>
struct PositionElement {
  T half[2];
};
template <class T>
struct DerivativeElement {
  T tangent1, tangent2, normal;
};

// A ring as the limit routines read it: n neighbours in turning order, then
// the centre at index n; gap -1 for a closed ring, else the index of the
// second boundary neighbour.
template <class T>
struct RingRef {
  const T* const* p;
  const unsigned char* real;
  int n, gap, kind;
};

// Kind of a ring from its real flags: 0 all real, 1 real and quad diagonals
// alternating, 2 otherwise.
int classifyRing(const unsigned char* real, int n);
// The entry a closed ring's sums start at, whatever entry the ring starts at:
// the smallest first-sample position (x, then y, then z), moved past entries
// at the same position.
template <class T>
int ringStart(const T* const* p, int n) {
  auto less = [](const Vector& a, const Vector& b) {
    return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
  };
  int s = 0;
  for (int j = 1; j < n; j++)
    if (less(firstSample(*p[j]), firstSample(*p[s]))) s = j;
  for (int moves = 0;; moves++) {
    if (moves == n) return 0;
    const int next = (s + 1) % n;
    if (!(firstSample(*p[next]) == firstSample(*p[s]))) return s;
    s = next;
  }
}

template <class T>
T ringLimitPoint(const RingRef<T>& ring);
template <class T>
void ringLimitTangents(const RingRef<T>& ring, T& tangent1, T& tangent2);

template <class T, int N>
class SubdivPatch;
template <class T, int N>
class SubdivEdge;

template <class T, int N>
class SubdivPatchElement {
public:
  virtual ~SubdivPatchElement() = default;
  virtual void refine() = 0;
  virtual void computeLimit() = 0;
  virtual void computeDerivatives() = 0;

  SubdivPatch<T, N>* patch = nullptr;
  int level = 0;
};

template <class T, int N>
class SubdivVertex final : public SubdivPatchElement<T, N> {
public:
  // Ring k of the face with its gap; the positions through `source` (the
  // second samples from secondPositions by mesh vertex).
  void init(const MeshInfoProvider& source, const CornerRing& ring, int ringGap, const int* vertexLevels,
            const Vector* secondPositions, const BitArray* smoothMask);
  void refine() override;
  void computeLimit() override;
  void computeDerivatives() override;

  bool smoothCentre() const { return smooth[n] != 0; }
  RingRef<T> latestRing() const { return {ringPointRefs[1 - currentRing].get(), realEdge.get(), n, gap, ringKind}; }
  const T& centre(int array) const { return ringPoints[array][n]; }

  int gridRow = 0, gridCol = 0;
  int n = 0;
  int gap = -1;
  std::unique_ptr<T[]> ringPoints[2];
  int currentRing = 0;
  std::unique_ptr<const T*[]> ringPointRefs[2];
  std::unique_ptr<unsigned char[]> realEdge, smooth;
  int ringKind = 0;
  SubdivEdge<T, N>* edgeIn = nullptr;
  SubdivEdge<T, N>* edgeOut = nullptr;
  T limitPoint{}, tangent1{}, tangent2{};
};

template <class T, int N>
class SubdivEdge final : public SubdivPatchElement<T, N> {
public:
  void refine() override;
  void computeLimit() override;
  void computeDerivatives() override;
  // The stencil of a generic point of the side (after onBoundary/quadBeyond).
  void fillStencil();
  // The side's limit data at its own level, read from the latest level.
  void freezeLevelLimit();
  // The ring of side point k (in points of `spacing`) from the latest level.
  RingRef<T> gatherStencil(int k, int spacing, const T** out) const;

  bool smoothAny() const { return startVertex->smoothCentre() || endVertex->smoothCentre(); }
  // The point `pos` finest steps along a line from its first point.
  T& at(const GridPos& line, int pos, int half) const;

  unsigned char onBoundary = 0, quadBeyond = 0;
  int stencilKind = 0;
  SubdivVertex<T, N>* startVertex = nullptr;
  SubdivVertex<T, N>* endVertex = nullptr;
  T* levelPoints = nullptr;
  T* levelTangent1 = nullptr;
  T* levelTangent2 = nullptr;
  T* levelNormals = nullptr;
  GridPos outsideLine, edgeLine, insideLine, direction;
  int stencilCount = 0, stencilGap = -1;
  GridPos stencil[9];  // (along, side): side -1 outside, 0 the side, 1 inside
  unsigned char stencilReal[9] = {};

private:
  // The linear and boundary cases, which keep to the side's own line; false
  // for the others.
  bool refineOwnLine();
  void refineTriangleSide();
  void refineQuadSide();
  void fillTriangleStencil();
  void fillQuadStencil();
  // One entry of a side point's stencil: its place and whether it is a real
  // ring point (1) or a quad's far corner at half weight (0).
  struct StencilEntry {
    int along, side;
    unsigned char real;
  };
  // The stencil of the side's case: boundary, triangles or a quad beyond.
  void setStencil(const StencilEntry* boundary, int boundaryCount, const StencilEntry* triangles, int triangleCount,
                  const StencilEntry* quad, int quadCount) {
    const StencilEntry* entries = onBoundary ? boundary : (quadBeyond ? quad : triangles);
    stencilCount = onBoundary ? boundaryCount : (quadBeyond ? quadCount : triangleCount);
    stencilGap = onBoundary ? 1 : -1;
    for (int j = 0; j < stencilCount; j++) {
      stencil[j] = {entries[j].along, entries[j].side};
      stencilReal[j] = entries[j].real;
    }
  }
};

template <class T, int N>
class SubdivPatchInterior : public SubdivPatchElement<T, N> {};

template <class T, int N>
class SubdivPatch : public SubdivPatchInterface {
public:
  // sideLevels[k]: the level of the face side ending at face corner k;
  // vertexLevels: per mesh vertex; rings, gaps: per face corner;
  // secondPositions (VectorPair patches): per mesh vertex; smoothMask: per
  // source vertex, set = smoothed (null: all smoothed).
  SubdivPatch(const MeshInfoProvider& source, const int* sideLevels, const int* vertexLevels, const CornerRing* rings,
              const int* gaps, const Vector* secondPositions, const BitArray* smoothMask);
  ~SubdivPatch() override;
  SubdivPatch(const SubdivPatch&) = delete;
  SubdivPatch& operator=(const SubdivPatch&) = delete;

  void subdivide() override;
  void computeDerivatives() override;
  void forEachTriangle(TriangleCallback& visitor) override;
  void forEachGridPoint(VertexCallback& visitor, bool wantUVW) override;
  void blendCoarseEdges() override;

  virtual void allocLevelArrays();
  virtual void allocPositionGrid() = 0;
  virtual void allocDerivativeGrid() = 0;
  virtual void initGridIndices(int step) = 0;
  virtual void setStep(int coarse) = 0;
  // The corners of the grid triangle `half` (0, 1) of the cell at (row, col).
  virtual void getTriangleCorners(int half, const GridPos& cell, T* out[3]) = 0;
  virtual void getGridUVW(const GridPos& cell, Vector& out) = 0;

  T& point(int r, int c, int half) const { return positionRows[r][c].half[half]; }
  const T& latest(int r, int c) const { return point(r, c, 1 - gridBuffer); }
  DerivativeElement<T>& derivative(int r, int c) const { return derivativeRows[r][c]; }
  // Tangents and normal of a regular point from its neighbours (row, column
  // offsets) weighted by the cosines and sines of the turn.
  void computeRegularTangents(int i, int j, const GridPos* offsets, const float* cosines, const float* sines, int n);
  // False when a ring was too short: the patch then has no points.
  bool usable() const { return ringsUsable; }
  // The finest control point at (row, col) after subdivide (not the limit).
  const T& controlPoint(int r, int c) const { return latest(r, c); }

  SubdivVertex<T, N> vertices[N];
  SubdivEdge<T, N> edges[N];
  std::unique_ptr<SubdivPatchInterior<T, N>> interior;
  std::unique_ptr<T[]> levelArrayMemory;
  std::unique_ptr<PositionElement<T>[]> positionMemory;
  std::unique_ptr<PositionElement<T>*[]> positionRows;
  std::unique_ptr<DerivativeElement<T>[]> derivativeMemory;
  std::unique_ptr<DerivativeElement<T>*[]> derivativeRows;
  int gridBuffer = 0;
  int maxLevel = 0;
  int size = 2;
  int step = 1;
  int levelsDone = 0;

protected:
  void depositCorners();
  void flip();
  bool ringsUsable = true;
};

template <class T>
class TriSubdivPatch final : public SubdivPatch<T, 3> {
public:
  TriSubdivPatch(const MeshInfoProvider& source, const int* sideLevels, const int* vertexLevels,
                 const CornerRing* rings, const int* gaps, const Vector* secondPositions, const BitArray* smoothMask);
  void allocPositionGrid() override;
  void allocDerivativeGrid() override;
  void initGridIndices(int step) override;
  void setStep(int coarse) override;
  void getTriangleCorners(int half, const GridPos& cell, T* out[3]) override;
  void getGridUVW(const GridPos& cell, Vector& out) override;
};

template <class T>
class QuadSubdivPatch final : public SubdivPatch<T, 4> {
public:
  QuadSubdivPatch(const MeshInfoProvider& source, const int* sideLevels, const int* vertexLevels,
                  const CornerRing* rings, const int* gaps, const Vector* secondPositions, const BitArray* smoothMask);
  void allocPositionGrid() override;
  void allocDerivativeGrid() override;
  void initGridIndices(int step) override;
  void setStep(int coarse) override;
  void getTriangleCorners(int half, const GridPos& cell, T* out[3]) override;
  void getGridUVW(const GridPos& cell, Vector& out) override;
};

template <class T, int N>
T& SubdivEdge<T, N>::at(const GridPos& line, int pos, int half) const {
  return this->patch->point(line.row + pos * direction.row, line.col + pos * direction.col, half);
}

#define TESK_SUBDIV_PATCH_KINDS(X) X(Vector, 3) X(Vector, 4) X(VectorPair, 3) X(VectorPair, 4)
#define TESK_SUBDIV_EXTERN(T, N)                   \
  extern template class SubdivVertex<T, N>;        \
  extern template class SubdivEdge<T, N>;          \
  extern template class SubdivPatch<T, N>;
TESK_SUBDIV_PATCH_KINDS(TESK_SUBDIV_EXTERN)
#undef TESK_SUBDIV_EXTERN
extern template class TriSubdivPatch<Vector>;
extern template class TriSubdivPatch<VectorPair>;
extern template class QuadSubdivPatch<Vector>;
extern template class QuadSubdivPatch<VectorPair>;

}  // namespace TUtils
