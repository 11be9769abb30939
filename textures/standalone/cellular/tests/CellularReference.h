// A reference for TexCellular's distances without its search order: every
// cell of the 9 x 9 x 9 block around the point, each cell's point count
// from the cumulative Poisson weights of the density (formed here on their
// own), its points from the cell hash, the three nearest kept by strict
// comparisons. It is exact while F3 (in cell units, before the spread)
// stays below 9, the least squared distance to a cell outside the block.
#pragma once
#include "framework/base/Vector.h"
#include "textures/standalone/cellnoise/CellNoise.h"

#include <algorithm>
#include <cmath>

namespace celltest {

using TUtils::Vector;

struct CellularRef {
  double F[3];  // times the spread factor
  double rawF3;  // before it
  int id0;      // the parity of the nearest point
  bool exact() const { return rawF3 < 9; }
};

inline CellularRef bruteCellular(const Vector& p, float size, float density, float spread) {
  using namespace TUtils;
  const double lambda = std::max(0.05, double(density));
  double T[10], term = std::exp(-lambda), sum = 0;
  for (int k = 0; k < 10; k++) {
    if (k > 0) term *= lambda / k;
    sum += term;
    T[k] = sum;
  }
  const float s = size > 1e-9f ? size : 1e-9f;
  const Vector q(p.x / s, p.y / s, p.z / s);
  const int cx = cellFloor(q.x), cy = cellFloor(q.y), cz = cellFloor(q.z);
  CellularRef r{{1e97, 1e98, 1e99}, 0, 0};
  int ids[3] = {0, 0, 0};
  for (int dx = -4; dx <= 4; dx++)
    for (int dy = -4; dy <= 4; dy++)
      for (int dz = -4; dz <= 4; dz++) {
        const int X = cx + dx, Y = cy + dy, Z = cz + dz;
        const uint32_t seed = cellRandomStep(cellSeed(X, Y, Z));
        int n = 0;
        if (density > 1e-6f)
          for (int k = 1; k <= 9; k++) n += T[k] < cellUniform(seed);
        uint32_t g = seed;
        for (int k = 0; k < n; k++) {
          double f[3];
          for (double& v : f) g = cellRandomStep(g), v = cellUniform(g);
          const Vector pt(float(X + f[0]), float(Y + f[1]), float(Z + f[2]));
          const double d2 = double(cellDistance2(pt, q));
          const int id = int(cellRandomStep(cellSeed(X, Y + k, Z)) % 199 % 2);
          for (int at = 0; at < 3; at++)
            if (d2 < r.F[at]) {
              for (int j = 2; j > at; j--) r.F[j] = r.F[j - 1], ids[j] = ids[j - 1];
              r.F[at] = d2, ids[at] = id;
              break;
            }
        }
      }
  r.rawF3 = r.F[2];
  const float f = spread > 0 ? 1.0f / spread : 10.0f;
  for (double& v : r.F) v *= f;
  r.id0 = ids[0];
  return r;
}

}  // namespace celltest
