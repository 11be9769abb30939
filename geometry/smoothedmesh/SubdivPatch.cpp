/*
 * Refines one triangular or quadrilateral patch into a regular grid of surface points by repeated
 * halving, and hands out the grid's points and triangles. Corners, sides and interior each refine
 * their own part. Grid and corner rings have two buffers, one being written while the other holds
 * the previous level, and flip swaps them. subdivide has to run first: the derivative, blending
 * and visiting methods do nothing without its grid, and a visit passes derivatives only once they
 * are computed. The triangle and quad classes supply the grid's layout, the lines along its sides
 * and its uvw.
 */
#include "geometry/smoothedmesh/SubdivPatch.h"

#include "geometry/smoothedmesh/SubdivPatchInterior.h"

#include <cassert>

namespace TUtils {

// Returns 0 when every entry is real (or n is 0), 1 when real and unreal entries strictly
// alternate, and 2 for any other ring. So 1, 0, 1, 0 gives 1 and 1, 0, 0, 1 gives 2. An odd ring
// with an unreal entry cannot alternate all the way round and gives 2. Entries must be 0 or 1,
// because they are added and compared.
int classifyRing(const unsigned char* real, int n) {
  bool allReal = true;
  for (int j = 0; j < n; j++) allReal = allReal && real[j];
  if (allReal) return 0;
  if (n % 2 != 0 || real[0] + real[1] != 1) return 2;
  for (int j = 2; j + 1 < n; j += 2)
    if (real[j] != real[0] || real[j + 1] != real[1]) return 2;
  return 1;
}

namespace {

template <class T>
T ringPosition(const MeshInfoProvider& source, const RingEntry& e, const Vector* second);
template <>
Vector ringPosition<Vector>(const MeshInfoProvider& source, const RingEntry& e, const Vector*) {
  return source.getVertex(e.vertex);
}
template <>
VectorPair ringPosition<VectorPair>(const MeshInfoProvider& source, const RingEntry& e, const Vector* second) {
  // The first position is looked up by the source's own vertex number, the second by the mesh
  // vertex number. Without second positions both are equal, so the point stands still.
  const Vector p = source.getVertex(e.vertex);
  return {p, second ? second[e.meshVertex] : p};
}

}  // namespace

template <class T, int N>
void SubdivVertex<T, N>::init(const MeshInfoProvider& source, const CornerRing& ring, int ringGap,
                              const int* vertexLevels, const Vector* secondPositions, const BitArray* smoothMask) {
  gap = ringGap;
  const int count = ring.count();
  // The last ring entry is the centre vertex itself, so n counts the neighbours and index n is the
  // centre.
  n = count - 1;
  if (count <= 0) return;
  for (int k = 0; k < 2; k++) {
    // Both buffers are allocated to full size, but only buffer 0 is filled here; refinement writes
    // the other one first.
    ringPoints[k].reset(new T[size_t(count)]);
    ringPointRefs[k].reset(new const T*[size_t(count)]);
    for (int j = 0; j < count; j++) ringPointRefs[k][j] = &ringPoints[k][j];
  }
  realEdge.reset(new unsigned char[size_t(count)]);
  smooth.reset(new unsigned char[size_t(count)]);
  for (int j = 0; j < count; j++) {
    const RingEntry& e = ring[j];
    ringPoints[0][j] = ringPosition<T>(source, e, secondPositions);
    realEdge[j] = e.realEdge;
    // Overwritten by each entry, so the value that remains is that of the last one, the centre.
    this->level = vertexLevels ? vertexLevels[e.meshVertex] : 0;
    // A vertex the mask does not cover is smoothed, as without a mask.
    smooth[j] = !smoothMask || e.vertex < 0 || e.vertex >= smoothMask->size() || smoothMask->get(e.vertex);
  }
  // The centre is left out of the classification, which looks at the n neighbours alone.
  ringKind = n == 0 ? 0 : classifyRing(realEdge.get(), n);
}

template <class T, int N>
SubdivPatch<T, N>::SubdivPatch(const MeshInfoProvider& source, const int* sideLevels, const int* vertexLevels,
                               const CornerRing* rings, const int* gaps, const Vector* secondPositions,
                               const BitArray* smoothMask) {
  maxLevel = 0;
  for (int i = 0; i < N; i++) {
    edges[i].patch = this;
    // Edge i ends at vertex i, and both take the caller's entry i - 1, wrapping round. For a
    // triangle, edge 0 gets side 2 and vertex 0 gets ring 2, so ring k belongs to the corner where
    // side k ends.
    edges[i].level = sideLevels[(i + N - 1) % N];
    if (edges[i].level > maxLevel) maxLevel = edges[i].level;
  }
  // The whole grid is refined to the highest side level: level 3 gives 8 segments and 9 points
  // along a side. Lower sides are brought back to their level by blendCoarseEdges.
  size = (1 << maxLevel) + 1;
  for (int i = 0; i < N; i++) {
    edges[i].startVertex = &vertices[(i + N - 1) % N];
    edges[i].endVertex = &vertices[i];
  }
  // The side rules reach ring entries 1 + q and n - 2 - q (n - 3 - q for quads).
  const int shortest = N == 3 ? 3 : 4;
  for (int i = 0; i < N; i++) {
    SubdivVertex<T, N>& v = vertices[i];
    v.patch = this;
    v.edgeIn = &edges[i];
    v.edgeOut = &edges[(i + 1) % N];
    const int k = (i + N - 1) % N;
    assert(rings[k].count() >= shortest && "a corner ring without its centre or neighbours");
    // Where assert is compiled out, this flag makes subdivide return before it reads such a ring.
    // The patch then has no grid, and visits yield nothing.
    if (rings[k].count() < shortest) ringsUsable = false;
    v.init(source, rings[k], gaps[k], vertexLevels, secondPositions, smoothMask);
  }
}

template <class T, int N>
SubdivPatch<T, N>::~SubdivPatch() = default;

template <class T, int N>
void SubdivPatch<T, N>::allocLevelArrays() {
  // Each edge owns four consecutive runs of size elements. For a triangle of size 5 that is 60
  // elements in all; edge 1 begins at 20 and its normals at 35.
  levelArrayMemory.reset(new T[size_t(4 * N * size)]);
  for (int i = 0; i < N; i++) {
    T* base = levelArrayMemory.get() + 4 * i * size;
    edges[i].levelPoints = base;
    edges[i].levelTangent1 = base + size;
    edges[i].levelTangent2 = base + 2 * size;
    edges[i].levelNormals = base + 3 * size;
  }
}

template <class T, int N>
void SubdivPatch<T, N>::depositCorners() {
  const int q3 = N == 3 ? 2 : 3;  // a quad's ring ends with the opposite corner and the centre
  for (int i = 0; i < N; i++) {
    SubdivVertex<T, N>& v = vertices[i];
    const T* ring = v.ringPoints[v.currentRing].get();
    // The ring centre is the corner's position at this level, so the grid takes it from there.
    point(v.gridRow, v.gridCol, gridBuffer) = ring[v.n];
    const SubdivEdge<T, N>& in = *v.edgeIn;
    if (!in.onBoundary) {
      const int q = in.quadBeyond;
      // Stores the neighbour beyond the incoming side where the edge rules look for it. With size
      // 9 and step 4, a triangle beyond puts ring entry 1 at position 4, one step before the
      // corner, and a quad beyond puts entry 2 at position 8, level with the corner.
      in.at(in.outsideLine, size - 1 - (1 - q) * step, gridBuffer) = ring[1 + q];
    }
    const SubdivEdge<T, N>& out = *v.edgeOut;
    // The mirrored case at the start of the outgoing side, counted from the end of the ring. A
    // quad patch skips one entry more.
    if (!out.onBoundary) out.at(out.outsideLine, 0, gridBuffer) = ring[v.n - q3 - out.quadBeyond];
  }
}

template <class T, int N>
void SubdivPatch<T, N>::flip() {
  // Rings and grid must swap together; otherwise the corners would read one level while the edges
  // and interior read another.
  for (auto& v : vertices) v.currentRing = 1 - v.currentRing;
  gridBuffer = 1 - gridBuffer;
}

template <class T, int N>
void SubdivPatch<T, N>::subdivide() {
  if (!ringsUsable) return;
  allocPositionGrid();
  allocLevelArrays();
  // At first one step spans a whole side, so the grid holds just its corners and the points beyond
  // its sides.
  step = size - 1;
  initGridIndices(step);
  levelsDone = 0;
  // The level 0 points have to be in the grid before the stencils are filled, and the flip then
  // makes them the previous level for the first refinement.
  depositCorners();
  for (auto& e : edges) e.fillStencil();
  flip();
  // A size of 9 runs through steps 8, 4, 2 and 1, three refinements in all. A size of 2 starts at
  // step 1 and goes straight to the limit.
  while (step > 1) {
    const int coarse = step;
    step = coarse / 2;
    // The inside lines are placed at the coarse step because the new level is computed from points
    // of the previous one, which are that far apart.
    setStep(coarse);
    levelsDone++;
    for (auto& v : vertices) v.refine();
    for (auto& e : edges) e.refine();
    interior->refine();
    // The refined rings go into the new level before the flip, so that the next round finds them
    // in the previous one.
    depositCorners();
    flip();
  }
  // The last round left the inside lines at step 2, while the limit rules work on the finished
  // grid with neighbours one apart.
  setStep(1);
  for (auto& v : vertices) v.computeLimit();
  for (auto& e : edges) e.computeLimit();
  interior->computeLimit();
}

template <class T, int N>
void SubdivPatch<T, N>::computeDerivatives() {
  // Without positions there is nothing to derive from, and the derivative grid stays unallocated.
  if (!positionMemory) return;
  allocDerivativeGrid();
  for (auto& v : vertices) v.computeDerivatives();
  for (auto& e : edges) e.computeDerivatives();
  interior->computeDerivatives();
}

template <class T, int N>
void SubdivPatch<T, N>::computeRegularTangents(int i, int j, const GridPos* offsets, const float* cosines,
                                               const float* sines, int n) {
  DerivativeElement<T>& d = derivative(i, j);
  d.tangent1 = T();
  d.tangent2 = T();
  // The tangents are weighted sums over the n listed neighbours, in the order of offsets. Only
  // weights that add up to 0 give tangents that do not depend on where the patch lies. Lengths are
  // not normalised, so the normal's length follows from theirs.
  for (int k = 0; k < n; k++) {
    const T& p = latest(i + offsets[k].row, j + offsets[k].col);
    d.tangent1 += p * cosines[k];
    d.tangent2 += p * sines[k];
  }
  d.normal = crossNormal(d.tangent1, d.tangent2);
}

template <class T, int N>
void SubdivPatch<T, N>::forEachGridPoint(VertexCallback& visitor, bool wantUVW) {
  if (!positionMemory) return;
  Vector uvw;
  // Points are numbered row by row. A size of 5 gives 15 points for a triangle, whose row r has r
  // of them, and 25 for a quad.
  int index = 0;
  for (int r = 1; r <= size; r++) {
    const int last = N == 3 ? r : size;
    for (int c = 1; c <= last; c++, index++) {
      if (wantUVW) getGridUVW({r, c}, uvw);
      DerivativeElement<T>* d = derivativeRows ? &derivative(r, c) : nullptr;
      visitPoint(visitor, &point(r, c, gridBuffer), d ? &d->tangent1 : nullptr, d ? &d->tangent2 : nullptr,
                 d ? &d->normal : nullptr, &uvw, index);
    }
  }
}

template <class T, int N>
void SubdivPatch<T, N>::forEachTriangle(TriangleCallback& visitor) {
  if (!positionMemory) return;
  T* corners[3];
  int index = 0;
  for (int r = 1; r < size; r++) {
    // In a triangle, row r has r cells, and the last one has no second half because its column c +
    // 1 would lie outside. A size of 5 gives 1 + 3 + 5 + 7 = 16 triangles, against 32 for a quad.
    const int last = N == 3 ? r : size - 1;
    for (int c = 1; c <= last; c++) {
      getTriangleCorners(0, {r, c}, corners);
      visitTriangle(visitor, corners, index++);
      if (N == 4 || c < r) {
        getTriangleCorners(1, {r, c}, corners);
        visitTriangle(visitor, corners, index++);
      }
    }
  }
}

template <class T, int N>
void SubdivPatch<T, N>::blendCoarseEdges() {
  if (!positionMemory) return;
  for (auto& e : edges) {
    // c is the number of fine segments within one segment of this side. With maxLevel 3 and side
    // level 1 it is 4, and point 5 becomes 0.75 of point 4 plus 0.25 of point 8. The side then
    // follows the straight segments of its own level, so patches that agree on the end points
    // leave no gap.
    const int c = 1 << (maxLevel - e.level);
    if (c == 1) continue;
    for (int j = 1; j <= size - 2; j++) {
      const int d = j % c;
      // Points at multiples of c are left alone. They are the only ones read, so the blend can
      // work in place.
      if (d == 0) continue;
      const int h = j - d;
      const float t = float(d) / float(c);
      e.at(e.edgeLine, j, gridBuffer) =
          e.at(e.edgeLine, h, gridBuffer) * (1 - t) + e.at(e.edgeLine, h + c, gridBuffer) * t;
    }
  }
}

// Triangle grid: row r has r + 2 elements and begins at (r + 1)(r + 2) / 2.

template <class T>
TriSubdivPatch<T>::TriSubdivPatch(const MeshInfoProvider& source, const int* sideLevels, const int* vertexLevels,
                                  const CornerRing* rings, const int* gaps, const Vector* secondPositions,
                                  const BitArray* smoothMask)
    : SubdivPatch<T, 3>(source, sideLevels, vertexLevels, rings, gaps, secondPositions, smoothMask) {
  // Corners are placed from 1 to size, because row and column 0 and those past size hold the
  // points beyond the sides.
  const int s = this->size;
  const GridPos corners[3] = {{1, 1}, {s, 1}, {s, s}};
  for (int i = 0; i < 3; i++) {
    this->vertices[i].gridRow = corners[i].row;
    this->vertices[i].gridCol = corners[i].col;
  }
  this->interior.reset(new TriSubdivPatchInterior<T>());
  this->interior->patch = this;
}

template <class T, class Element>
static void allocRows(int rows, size_t elements, bool triangle, std::unique_ptr<Element[]>& memory,
                      std::unique_ptr<Element*[]>& rowTable) {
  memory.reset(new Element[elements]);
  rowTable.reset(new Element*[size_t(rows)]);
  for (int r = 0; r < rows; r++)
    rowTable[r] = memory.get() + (triangle ? size_t(r + 1) * size_t(r + 2) / 2 : size_t(r) * size_t(rows));
}

template <class T>
void TriSubdivPatch<T>::allocPositionGrid() {
  const int s = this->size;
  // For size 5 the rows run from 0 to 6. Row 6 begins at 28 and has 8 elements, which gives the 36
  // that the formula yields.
  allocRows<T>(s + 2, size_t(s + 4) * size_t(s + 3) / 2, true, this->positionMemory, this->positionRows);
}

template <class T>
void TriSubdivPatch<T>::allocDerivativeGrid() {
  const int s = this->size;
  allocRows<T>(s + 2, size_t(s + 4) * size_t(s + 3) / 2, true, this->derivativeMemory, this->derivativeRows);
}

template <class T, int N>
static void markBeyond(SubdivEdge<T, N>& e) {
  const SubdivVertex<T, N>& end = *e.endVertex;
  // Both flags come from the corner where the edge ends. A ring entry 1 without a real edge marks
  // a quad beyond the side, and depositCorners then reads one entry further. On a boundary there
  // is no face beyond, so quadBeyond stays 0.
  e.onBoundary = end.gap == 1;
  e.quadBeyond = !e.onBoundary && end.realEdge[1] == 0;
}

template <class T>
void TriSubdivPatch<T>::initGridIndices(int step) {
  const int s = this->size;
  auto& e = this->edges;
  // Each side runs from its start vertex to its end vertex, so position 0 is the start and size -
  // 1 the end. The outside lines are shifted so that on all three sides edge point j lies between
  // outside points j - 1 and j.
  e[0].edgeLine = {s, s}, e[0].direction = {-1, -1}, e[0].outsideLine = {s - 1, s};
  e[1].edgeLine = {1, 1}, e[1].direction = {1, 0}, e[1].outsideLine = {1, 0};
  e[2].edgeLine = {s, 1}, e[2].direction = {0, 1}, e[2].outsideLine = {s + 1, 2};
  for (auto& side : e) markBeyond(side);
  setStep(step);
}

template <class T>
void TriSubdivPatch<T>::setStep(int a) {
  const int s = this->size;
  // Each line lies one step inside its side and is walked in the side's direction. For size 5 and
  // step 2 the lines start at (5, 3), (3, 3) and (3, 1), and they are a step shorter than the
  // sides.
  this->edges[0].insideLine = {s, s - a};
  this->edges[1].insideLine = {1 + a, 1 + a};
  this->edges[2].insideLine = {s - a, 1};
}

template <class T>
void TriSubdivPatch<T>::getTriangleCorners(int half, const GridPos& cell, T* out[3]) {
  const int r = cell.row, c = cell.col, b = this->gridBuffer;
  // Half 0 is (r, c), (r + 1, c), (r + 1, c + 1) and half 1 is (r, c), (r + 1, c + 1), (r, c + 1),
  // so both wind the same way.
  out[0] = &this->point(r, c, b);
  out[1] = &this->point(r + 1, c + half, b);
  out[2] = &this->point(r + 1 - half, c + 1, b);
}

template <class T>
void TriSubdivPatch<T>::getGridUVW(const GridPos& cell, Vector& out) {
  const float d = float(this->size - 1);
  // The three weights add up to 1 and each is 1 at one corner. For size 5, point (3, 2) gives 0.5,
  // 0.25, 0.25. The size is at least 2, so d is never 0.
  out = Vector(1 - float(cell.row - 1) / d, float(cell.row - cell.col) / d, float(cell.col - 1) / d);
}

// Quad grid: (size + 2) rows of (size + 2) elements.

template <class T>
QuadSubdivPatch<T>::QuadSubdivPatch(const MeshInfoProvider& source, const int* sideLevels, const int* vertexLevels,
                                    const CornerRing* rings, const int* gaps, const Vector* secondPositions,
                                    const BitArray* smoothMask)
    : SubdivPatch<T, 4>(source, sideLevels, vertexLevels, rings, gaps, secondPositions, smoothMask) {
  const int s = this->size;
  const GridPos corners[4] = {{1, 1}, {s, 1}, {s, s}, {1, s}};
  for (int i = 0; i < 4; i++) {
    this->vertices[i].gridRow = corners[i].row;
    this->vertices[i].gridCol = corners[i].col;
  }
  this->interior.reset(new QuadSubdivPatchInterior<T>());
  this->interior->patch = this;
}

template <class T>
void QuadSubdivPatch<T>::allocPositionGrid() {
  const int s = this->size;
  allocRows<T>(s + 2, size_t(s + 2) * size_t(s + 2), false, this->positionMemory, this->positionRows);
}

template <class T>
void QuadSubdivPatch<T>::allocDerivativeGrid() {
  const int s = this->size;
  allocRows<T>(s + 2, size_t(s + 2) * size_t(s + 2), false, this->derivativeMemory, this->derivativeRows);
}

template <class T>
void QuadSubdivPatch<T>::initGridIndices(int step) {
  const int s = this->size;
  auto& e = this->edges;
  // Here an outside point lies straight across from the edge point at the same position, in the
  // extra row or column around the grid.
  e[0].edgeLine = {1, s}, e[0].direction = {0, -1}, e[0].outsideLine = {0, s};
  e[1].edgeLine = {1, 1}, e[1].direction = {1, 0}, e[1].outsideLine = {1, 0};
  e[2].edgeLine = {s, 1}, e[2].direction = {0, 1}, e[2].outsideLine = {s + 1, 1};
  e[3].edgeLine = {s, s}, e[3].direction = {-1, 0}, e[3].outsideLine = {s, s + 1};
  for (auto& side : e) markBeyond(side);
  setStep(step);
}

template <class T>
void QuadSubdivPatch<T>::setStep(int a) {
  const int s = this->size;
  this->edges[0].insideLine = {1 + a, s};
  this->edges[1].insideLine = {1, 1 + a};
  this->edges[2].insideLine = {s - a, 1};
  this->edges[3].insideLine = {s, s - a};
}

template <class T>
void QuadSubdivPatch<T>::getTriangleCorners(int half, const GridPos& cell, T* out[3]) {
  const int r = cell.row, c = cell.col, b = this->gridBuffer;
  if (half == 0) {
    // The cell is cut from (r + 1, c) to (r, c + 1). The second half starts at the opposite
    // corner, which keeps the winding of the first.
    out[0] = &this->point(r, c, b), out[1] = &this->point(r + 1, c, b), out[2] = &this->point(r, c + 1, b);
  } else {
    out[0] = &this->point(r + 1, c + 1, b), out[1] = &this->point(r, c + 1, b), out[2] = &this->point(r + 1, c, b);
  }
}

template <class T>
void QuadSubdivPatch<T>::getGridUVW(const GridPos& cell, Vector& out) {
  const float d = float(this->size - 1);
  // The row gives the second coordinate and the column the third, both from 0 to 1; the first is 0
  // throughout.
  out = Vector(0, float(cell.row - 1) / d, float(cell.col - 1) / d);
}

#define TESK_SUBDIV_INSTANTIATE(T, N)                                                                     \
  template class SubdivPatch<T, N>;                                                                       \
  template void SubdivVertex<T, N>::init(const MeshInfoProvider&, const CornerRing&, int, const int*, \
                                         const Vector*, const BitArray*);
// The template bodies are in this file, so other files can link only against the kinds
// instantiated here. init is listed by itself because it is the one SubdivVertex method with its
// body here.
TESK_SUBDIV_PATCH_KINDS(TESK_SUBDIV_INSTANTIATE)
#undef TESK_SUBDIV_INSTANTIATE
template class TriSubdivPatch<Vector>;
template class TriSubdivPatch<VectorPair>;
template class QuadSubdivPatch<Vector>;
template class QuadSubdivPatch<VectorPair>;

}  // namespace TUtils
