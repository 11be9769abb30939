/*
 * Cuts a triangle into small cells that rays can hit, and maps a hit on a cell back to the uncut
 * triangle. A cell stores no geometry: its id minus the grid's firstId gives an index,
 * gridCellPoints turns that into three grid points, and the corners are read from the grid's
 * arrays. So res, firstId and the arrays have to stay unchanged from expandCells until
 * collapseCells. Hits store their weights in the corner order of gridCellPoints, and the
 * barycentric functions rely on that order when they read them back.
 */
#include "geometry/displacedmesh/StaticGrid.h"

#include "framework/PrimitivePools.h"
#include "framework/TriangleBoxSplit.h"
#include "framework/TriangleIntersection.h"
#include "platform/core/TeskRayPacket.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// Rounds the exponent up, so a largest level of 5 gives log2 = 2.32, then 3, then 8 cells. The cap
// is the largest power of two an int holds, which keeps the shift in range.
int gridCellsPerSide(const float levels[3]) {
  const float L = std::max(levels[0], std::max(levels[1], levels[2]));
  if (!(L > 1)) return 1;  // a NaN level too
  if (L > 1073741824.0f) return 1073741824;
  const float e = std::ceil(std::log(L) / std::log(2.0f));
  return 1 << int(e);
}

// Indices are sparse: k runs to 2n*n, but only n*n cells exist. With n = 4, k = 6 is upward (1, 2)
// with corners (1,2), (1,3), (2,2); k = 22 is the downward cell (1, 2) with corners (2,2), (2,1),
// (1,2).
bool gridCellPoints(int n, int k, int rows[3], int cols[3]) {
  if (n <= 0 || k < 0) return false;
  // Taken in 64 bits because n * n leaves the int range from n = 46341.
  const int64_t square = int64_t(n) * n;
  if (k < square) {
    const int i = k / n, j = k % n;
    if (i + j + 1 > n) return false;
    rows[0] = i, cols[0] = j;
    rows[1] = i, cols[1] = j + 1;
    rows[2] = i + 1, cols[2] = j;
    return true;
  }
  if (k - square >= square) return false;
  const int i = int((k - square) / n), j = int((k - square) % n);
  // Column 0 has no downward cell, since its second corner would be in column -1.
  if (j < 1 || i + j + 1 > n) return false;
  rows[0] = i + 1, cols[0] = j;
  rows[1] = i + 1, cols[1] = j - 1;
  rows[2] = i, cols[2] = j;
  return true;
}

namespace {

template <class Motion>
FixedBlockPool& cellPool() {
  static_assert(sizeof(GridCell<Motion>) <= 40, "a grid cell fills a 40-byte pool element");
  return primitivePool(Motion::cellType == StaticGridMotion::cellType ? poolStaticGridTriangle
                                                                      : poolMovingGridTriangle);
}

// u and w weigh the second and third corners and the first gets the remainder, so the three coords
// sum to 1 up to rounding.
void setRayHit(RayRecord& ray, GenericPrimitive* cell, int32_t id, const TriangleHit& h) {
  ray.hit.distance = h.distance;
  ray.hit.primitive = cell;
  ray.hit.coords[0] = float(1 - h.u - h.w);
  ray.hit.coords[1] = float(h.u);
  ray.hit.coords[2] = float(h.w);
  ray.hit.surfaceTag = id;
}

float laneTime(const RayPacket* packet, int lane) { return packet ? packet->lanes[lane].time : 0.0f; }

// The cell test on corners at the ray's time, for the cell's id.
int testCell(GenericPrimitive* cell, int32_t id, RayRecord& ray, const Vector v[3]) {
  // Lets a ray pass over the one cell whose id it carries.
  if (ray.skipTag == int64_t(id)) return 0;
  TriangleHit h;
  if (!intersectTriangle(v[0], v[1], v[2], ray.origin, ray.direction, (ray.faceCulling & 3) != 0, ray.testStart,
                         ray.testEnd, h))
    return 0;
  setRayHit(ray, cell, id, h);
  return 1;
}

}  // namespace

// ---- cells

template <class Motion>
void* GridCell<Motion>::operator new(size_t) {
  return cellPool<Motion>().allocate();
}

template <class Motion>
void GridCell<Motion>::operator delete(void* p) {
  FixedBlockPool::free(p);
}

// The lookup's result is dropped, and out is written only for an existing cell of a grid with
// vertices.
template <class Motion>
void GridCell<Motion>::corners(float time, Vector out[3]) const {
  grid().getTriangleVertices(grid().cellIndex(this), time, out);
}

template <class Motion>
int GridCell<Motion>::intersect(RayRecord& ray) {
  // A moving grid's range is half open, so a ray at exactly t1 misses.
  if (!grid().coversTime(ray.time)) return 0;
  Vector v[3];
  corners(ray.time, v);
  return testCell(this, this->id, ray, v);
}

template <class Motion>
GenericPrimitive::CornerTest GridCell<Motion>::cornerTest(Vector out[3]) const {
  if constexpr (!std::is_same_v<Motion, StaticGridMotion>) {
    // A moving cell has no corners that hold for all rays, as they depend on each ray's time.
    return nullptr;
  } else {
    if (!grid().getTriangleVertices(grid().cellIndex(this), 0, out)) return nullptr;
    return &testCell;
  }
}

template <class Motion>
int GridCell<Motion>::intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts,
                                      const double* ends, const uint8_t* lanes, int count) {
  Vector still[3];
  const bool moving = !std::is_same_v<Motion, StaticGridMotion>;
  // Still corners are the same for every lane and are fetched once; moving ones are fetched per
  // lane below.
  if (!moving) corners(0, still);
  int any = 0;
  for (int i = 0; i < count; i++) {
    const int lane = lanes[i];
    const RayPacketLane& ray = packet.lanes[lane];
    if (ray.skipTag == int64_t(this->id)) continue;
    if (!grid().coversTime(ray.time)) continue;
    Vector v[3] = {still[0], still[1], still[2]};
    if (moving) corners(ray.time, v);
    RayPacketHit& out = hits.lanes[lane];
    TriangleHit h;
    // starts is indexed by lane number but ends by position in lanes: with lanes = {2, 5}, the
    // second pass reads starts[5] and ends[1].
    if (!intersectTriangleLane(v[0], v[1], v[2], ray.origin, ray.direction, starts[lane], ends[i], out.distance, h))
      continue;
    out.distance = h.distance;
    out.coords[0] = float(1 - h.u - h.w);
    out.coords[1] = float(h.u);
    out.coords[2] = float(h.w);
    out.primitive = this;
    out.hitTag = this->id;
    out.hit = 1;
    any = 1;
  }
  return any;
}

template <class Motion>
Vector GridCell<Motion>::getGNormal(const RayRecord& ray) const {
  Vector v[3];
  corners(ray.time, v);
  return triangleGNormal(v[0], v[1], v[2]);
}

template <class Motion>
Vector* GridCell<Motion>::getGNormal(Vector* result, const RayPacket* packet, void*, int lane) {
  // Without a packet the time is 0.
  Vector v[3];
  corners(laneTime(packet, lane), v);
  *result = triangleGNormal(v[0], v[1], v[2]);
  return result;
}

template <class Motion>
Vector* GridCell<Motion>::getNormal(Vector* result, const RayRecord& ray) {
  *result = getGNormal(ray);
  return result;
}

// Positions and velocities are bounded apart, so for t >= 0 pbox.pmax + t * vbox.pmax is an upper
// bound for every corner at time t. The box is initialised before the lookup, so a failed lookup
// still leaves it defined.
template <class Motion>
void GridCell<Motion>::getBBox(Box& box) const {
  const GridBody<Motion>& g = grid();
  int rows[3], cols[3];
  if constexpr (std::is_same_v<Motion, StaticGridMotion>) {
    box.init();
    if (!gridCellPoints(g.res, g.cellIndex(this), rows, cols) || !g.hasVertices()) return;
    for (int k = 0; k < 3; k++) box.addPoint(g.vertices[gridVertexIndex(g.res, rows[k], cols[k])]);
  } else {
    box = MovingBox();
    if (!gridCellPoints(g.res, g.cellIndex(this), rows, cols) || !g.hasVertices()) return;
    box.setTimes(g.t0, g.t1);
    for (int k = 0; k < 3; k++) {
      const int e = gridVertexIndex(g.res, rows[k], cols[k]);
      box.pbox.addPoint(g.positions[e]);
      box.vbox.addPoint(g.velocities[e]);
    }
  }
}

template <class Motion>
void GridCell<Motion>::split(int dim, float position, Box& left, Box& right) {
  const GridBody<Motion>& g = grid();
  int rows[3], cols[3];
  // Guards both loops below, so absent arrays are never indexed.
  const bool found = gridCellPoints(g.res, g.cellIndex(this), rows, cols) && g.hasVertices();
  if constexpr (std::is_same_v<Motion, StaticGridMotion>) {
    Vector v[3];
    for (int k = 0; found && k < 3; k++) v[k] = g.vertices[gridVertexIndex(g.res, rows[k], cols[k])];
    if (!found) return left.init(), right.init();
    splitTriangleBox(v, dim, position, left, right);
  } else {
    Vector p[3], m[3];
    for (int k = 0; found && k < 3; k++) {
      const int e = gridVertexIndex(g.res, rows[k], cols[k]);
      p[k] = g.positions[e];
      m[k] = g.velocities[e];
    }
    if (!found) return void(left = MovingBox()), void(right = MovingBox());
    splitMovingTriangleBox(p, m, g.t0, g.t1, dim, position, left, right);
  }
}

// ---- grids

template <class Motion>
void GridBody<Motion>::split(int dim, float position, Box& left, Box& right) {
  // Only cuts the box, without looking at the cells. A dimension that is out of range leaves both
  // halves equal to the whole box.
  left = right = box;
  if constexpr (std::is_same_v<Motion, StaticGridMotion>) {
    if (dim < 0 || dim > 2) return;
    left.pmax[dim] = position;
    right.pmin[dim] = position;
  } else {
    // Dimensions 0 to 2 cut positions and 4 to 6 velocities; 5, for example, is axis 1 of vbox. 3
    // gives axis 3 and is refused.
    const int axis = dim % 4;
    if (dim < 0 || dim > 6 || axis > 2) return;
    (dim < 4 ? left.pbox : left.vbox).pmax[axis] = position;
    (dim < 4 ? right.pbox : right.vbox).pmin[axis] = position;
  }
}

template <class Motion>
void GridBody<Motion>::reset() {
  // Makes the next expandCells reserve a new id range. Cells still in the list would keep ids from
  // the old one, so collapse first.
  firstId = -1;
  res = 0;
  mask = nullptr;
  this->clearVertices();
}

template <class Motion>
bool GridBody<Motion>::hasTriangle(int k) const {
  int rows[3], cols[3];
  if (!gridCellPoints(res, k, rows, cols)) return false;
  if (!mask) return true;
  for (int c = 0; c < 3; c++) {
    const int e = gridVertexIndex(res, rows[c], cols[c]);
    // Vertex 13, for example, is bit 5 of byte 1.
    if (mask[e >> 3] & (1u << (e & 7))) return true;
  }
  return false;
}

template <class Motion>
bool GridBody<Motion>::getTriangleVertices(int k, float time, Vector out[3]) const {
  int rows[3], cols[3];
  if (!this->hasVertices() || !gridCellPoints(res, k, rows, cols)) return false;
  for (int c = 0; c < 3; c++) out[c] = this->vertexAt(gridVertexIndex(res, rows[c], cols[c]), time);
  return true;
}

namespace {

// The grid parameters (column a, row b) of cell weights w in cell k.
bool gridParameters(int n, int k, const Vector& w, double& a, double& b) {
  int rows[3], cols[3];
  if (!gridCellPoints(n, k, rows, cols)) return false;
  // Averages the corners' grid points by weight. For n = 4, k = 6 and w = (0.5, 0.25, 0.25): a =
  // (1 + 0.75 + 0.5) / 4 = 0.5625 and b = (0.5 + 0.25 + 0.5) / 4 = 0.3125.
  a = (double(w.x) * cols[0] + double(w.y) * cols[1] + double(w.z) * cols[2]) / n;
  b = (double(w.x) * rows[0] + double(w.y) * rows[1] + double(w.z) * rows[2]) / n;
  return true;
}

// a weighs corner 1 and b corner 2, matching columns that run towards corner 1 and rows towards
// corner 2.
Vector blendCorners(const Vector c[3], double a, double b) {
  Vector out;
  for (int i = 0; i < 3; i++) out[i] = float((1 - a - b) * c[0][i] + a * c[1][i] + b * c[2][i]);
  return out;
}

}  // namespace

template <class Motion>
bool GridBody<Motion>::getCellFaceBarycentrics(int k, const Vector& w, Vector& out) const {
  double a, b;
  if (!gridParameters(res, k, w, a, b)) return false;
  out = blendCorners(corners, a, b);
  return true;
}

// Returns zeros when nothing was hit. The primitive has to be a cell of this grid, because
// cellIndex merely subtracts firstId.
template <class Motion>
Vector GridBody<Motion>::getFaceBarycentrics(const RayRecord& hit) const {
  Vector out(0, 0, 0);
  if (!hit.hit.primitive) return out;
  getCellFaceBarycentrics(cellIndex(hit.hit.primitive), Vector(hit.hit.coords[0], hit.hit.coords[1], hit.hit.coords[2]),
                          out);
  return out;
}

template <class Motion>
Vector GridBody<Motion>::getFaceBarycentricsBundle(const RayPacketHits& hits, int lane) const {
  Vector out(0, 0, 0);
  const RayPacketHit& h = hits.lanes[lane];
  if (!h.primitive) return out;
  getCellFaceBarycentrics(cellIndex(h.primitive), Vector(h.coords[0], h.coords[1], h.coords[2]), out);
  return out;
}

template <class Motion>
bool GridBody<Motion>::getOriginalPoint(int k, const Vector& w, float time, Vector& out) const {
  double a, b;
  Vector c[3];
  // The base pieceCorners returns false, so this fails unless a derived class overrides it.
  if (!this->hasVertices() || !pieceCorners(time, c) || !gridParameters(res, k, w, a, b)) return false;
  out = blendCorners(c, a, b);
  return true;
}

// Expects an empty list: a second call without a collapse between would add every cell again under
// the same ids.
template <class Motion>
int64_t GridBody<Motion>::expandCells(Raycaster* target, int thread) {
  const int n = res;
  if (n <= 0) return 0;
  // Reserves the whole sparse range, so firstId + k needs no table. Keeping it over a collapse
  // gives a cell the same id when it is expanded again.
  if (firstId == -1) firstId = target->reserveIds(int(2 * int64_t(n) * n));
  auto add = [this](int k) {
    if (!hasTriangle(k)) return;
    Cell* cell = new Cell;
    cell->owner = this;
    cell->id = firstId + k;
    cell->next = head;
    if (!head) tail = cell;
    head = cell;
    count++;
  };
  // Walks each row from left to right, alternating upward and downward cells; row 1 of n = 4 adds
  // 4, 21, 5, 22, 6.
  for (int i = 0; i < n; i++) {
    add(i * n);
    for (int j = 1; j <= n - 1 - i; j++) {
      add(n * n + i * n + j);
      add(i * n + j);
    }
  }
  // Cells were added at the head, so they are registered in the reverse of that order.
  for (Cell* c = head; c; c = c->next) target->registerPrimitive(thread, c, this, c->id);
  return int64_t(count) * int64_t(sizeof(Cell));
}

template <class Motion>
int64_t GridBody<Motion>::collapseCells(Raycaster* target, int thread) {
  // Unregisters before freeing, while the pointers are still valid. With a null target the cells
  // are just freed.
  if (target)
    for (Cell* c = head; c; c = c->next) target->unregisterPrimitive(thread, c);
  // Taken first, because freeCells sets count to 0.
  const int64_t bytes = int64_t(count) * int64_t(sizeof(Cell));
  freeCells();
  return bytes;
}

template <class Motion>
void GridBody<Motion>::freeCells() {
  while (head) {
    Cell* next = head->next;
    delete head;
    head = next;
  }
  tail = nullptr;
  count = 0;
}

// The template bodies live here and the header declares these instances extern, so another motion
// type needs its own lines in both places.
template class GridCell<StaticGridMotion>;
template class GridCell<MovingGridMotion>;
template class GridBody<StaticGridMotion>;
template class GridBody<MovingGridMotion>;

}  // namespace TUtils
