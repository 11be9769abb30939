/*
 * Finds the two feature points nearest to a position and holds the orders in which cell searches
 * visit the neighbours. The 3D order is sorted at compile time by a lower bound on the squared
 * distance to each offset cell. The search recomputes each visited cell's point from its hash and
 * stops once the next row's bound rules out an improvement, which is valid only because bounds
 * never decrease along the table.
 */
#include "textures/standalone/cellnoise/CellNoise.h"

#include <algorithm>
#include <array>

namespace TUtils {

namespace {

constexpr int reach = 3;  // the search looks 3 cells out along each axis

// Squared gap along one axis between the centre cell and a cell d away: neighbours touch, so d = 1
// gives 0, while d = -3 leaves two whole cells between and gives 4.
constexpr int boundOf(int d) {
  const int a = d < 0 ? -d : d;
  return a > 1 ? (a - 1) * (a - 1) : 0;
}

// Every offset of -3..3 on each axis, by bound, then squared length, then
// dx, dy, dz: built and sorted while compiling.
constexpr std::array<CellOffset3D, cellSearchRows3D> searchOrder3D() {
  std::array<CellOffset3D, cellSearchRows3D> rows{};
  int n = 0;
  for (int dx = -reach; dx <= reach; dx++)
    for (int dy = -reach; dy <= reach; dy++)
      for (int dz = -reach; dz <= reach; dz++)
        rows[n++] = CellOffset3D{dx, dy, dz, boundOf(dx) + boundOf(dy) + boundOf(dz)};
  std::sort(rows.begin(), rows.end(), [](const CellOffset3D& a, const CellOffset3D& b) {
    const int la = a.dx * a.dx + a.dy * a.dy + a.dz * a.dz, lb = b.dx * b.dx + b.dy * b.dy + b.dz * b.dz;
    if (a.bound != b.bound) return a.bound < b.bound;
    if (la != lb) return la < lb;
    if (a.dx != b.dx) return a.dx < b.dx;
    if (a.dy != b.dy) return a.dy < b.dy;
    return a.dz < b.dz;
  });
  return rows;
}

}  // namespace

constinit const std::array<CellOffset3D, cellSearchRows3D> cellSearchOrder3D = searchOrder3D();

constinit const std::array<CellOffset2D, cellSearchRows2D> cellSearchOrder2D = {{
    {0, 0, 0},  {-1, 0, 0},  {1, 0, 0},  {0, -1, 0},  {0, 1, 0},  {-1, 1, 0}, {-1, -1, 0},
    {1, -1, 0}, {1, 1, 0},   {-1, 2, 1}, {0, 2, 1},   {1, 2, 1},  {-1, -2, 1}, {0, -2, 1},
    {1, -2, 1}, {-2, 1, 1},  {-2, 0, 1}, {-2, -1, 1}, {2, 1, 1},  {2, 0, 1},   {2, -1, 1},
}};

// For a NaN coordinate every comparison fails, so the starting distances of 1e10 and ids of 0 are
// returned.
NearestTwo cellularNearestTwo(const Vector& p, float jitter) {
  const int32_t ix = cellFloor(p.x), iy = cellFloor(p.y), iz = cellFloor(p.z);
  NearestTwo r{1e10f, 1e10f, 0, 0};
  for (int k = 0; k < cellSearchRows3D; k++) {
    const CellOffset3D& o = cellSearchOrder3D[k];
    const CellPoint c = cellFeaturePoint(ix + o.dx, iy + o.dy, iz + o.dz, jitter);
    const float d2 = cellDistance2(p, c.p);
    if (d2 < r.f1) {
      r.f2 = r.f1, r.id2 = r.id1;
      r.f1 = d2, r.id1 = c.id;
    } else if (d2 < r.f2) {
      r.f2 = d2, r.id2 = c.id;
    }
    // An equal bound may stop the search because a tie never replaces a held point. With f2 = 0.8
    // it ends after the 27 rows of bound 0, as the next bound is 1.
    if (k + 1 < cellSearchRows3D && !(double(r.f2) > double(cellSearchOrder3D[k + 1].bound))) break;
  }
  return r;
}

}  // namespace TUtils
