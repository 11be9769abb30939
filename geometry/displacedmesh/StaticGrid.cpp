#include "geometry/displacedmesh/StaticGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TUtils {

namespace {

// Grid points (row, column) of a cell of n segments per side; false for no cell.
bool cellPoints(int n, int k, int rows[3], int cols[3]) {
  if (n <= 0 || k < 0) return false;
  const int64_t square = int64_t(n) * n;
  if (k < square) {
    const int r = k / n, c = k % n;
    if (r + c + 1 > n) return false;
    rows[0] = r, cols[0] = c;
    rows[1] = r, cols[1] = c + 1;
    rows[2] = r + 1, cols[2] = c;
    return true;
  }
  const int64_t j = k - square;
  const int64_t r = j / n + 1, c = j % n;
  if (c < 1 || r + c > n) return false;
  rows[0] = int(r), cols[0] = int(c);
  rows[1] = int(r), cols[1] = int(c - 1);
  rows[2] = int(r - 1), cols[2] = int(c);
  return true;
}

Vector blend(const Vector c[3], const float a[3], const float b[3], const Vector& w) {
  const double A = double(w.x) * a[0] + double(w.y) * a[1] + double(w.z) * a[2];
  const double B = double(w.x) * b[0] + double(w.y) * b[1] + double(w.z) * b[2];
  const double W0 = 1 - A - B;
  Vector p;
  for (int i = 0; i < 3; i++) p[i] = float(W0 * c[0][i] + A * c[1][i] + B * c[2][i]);
  return p;
}

}  // namespace

int gridCellsPerSide(const float levels[3]) {
  const float L = std::max(levels[0], std::max(levels[1], levels[2]));
  if (!(L > 1)) return 1;  // a NaN level too
  if (L > 1073741824.0f) return 1073741824;
  const float e = std::ceil(std::log(L) / std::log(2.0f));
  return 1 << int(e);
}

bool gridCellCorners(int m, int k, float a[3], float b[3]) {
  if (m <= 0 || k < 0) return false;
  const float fm = float(m);
  const int64_t square = int64_t(m) * m;
  if (k < square) {
    const int r = k / m, c = k % m;
    if (r + c + 1 > m) return false;
    a[0] = c / fm, b[0] = r / fm;
    a[1] = (c + 1) / fm, b[1] = r / fm;
    a[2] = c / fm, b[2] = (r + 1) / fm;
    return true;
  }
  const int64_t j = k - square;
  const int64_t r = j / m, c = j % m;
  if (c < 1 || r + 1 + c > m) return false;
  a[0] = float(c) / fm, b[0] = float(r + 1) / fm;
  a[1] = float(c - 1) / fm, b[1] = float(r + 1) / fm;
  a[2] = float(c) / fm, b[2] = float(r) / fm;
  return true;
}

bool StaticGrid::getTriangleVertices(int cell, Vector out[3]) const {
  int rows[3], cols[3];
  if (!vertices || !cellPoints(n, cell, rows, cols)) return false;
  for (int i = 0; i < 3; i++) out[i] = vertices[gridVertexIndex(n, rows[i], cols[i])];
  return true;
}

bool StaticGrid::getOriginalPoint(int cell, const Vector& w, Vector& out) const {
  float a[3], b[3];
  if (!gridCellCorners(gridCellsPerSide(edgeLevels), cell, a, b)) return false;
  const Vector p = blend(corners, a, b, w);
  out = owner ? owner->matrix * p : p;
  return true;
}

bool MovingGrid::getTriangleVertices(int cell, float s, Vector out[3]) const {
  int rows[3], cols[3];
  if (!positions || !deltas || !cellPoints(n, cell, rows, cols)) return false;
  for (int i = 0; i < 3; i++) {
    const int e = gridVertexIndex(n, rows[i], cols[i]);
    out[i] = positions[e] + deltas[e] * s;
  }
  return true;
}

bool MovingGrid::getOriginalPoint(int cell, const Vector& w, double time, Vector& out) const {
  float a[3], b[3];
  if (!gridCellCorners(gridCellsPerSide(edgeLevels), cell, a, b)) return false;
  const double span = double(endTime) - double(startTime);
  // A segment without length does not move.
  const double s = span != 0 && std::isfinite(span) ? (time - double(startTime)) / span : 0.0;
  Vector at[3];
  for (int i = 0; i < 3; i++) at[i] = corners[i] + cornerDeltas[i] * float(s);
  out = blend(at, a, b, w);
  return true;
}

}  // namespace TUtils
