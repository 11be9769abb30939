/*
 * Works out the displacement a grid vertex shows at a fractional resolution, so that detail
 * changes gradually with the edge levels. blendedSample gets the vertex's level from blendedLevel
 * and mixes two coarseSample results; the remaining functions guard values and boxes apart from
 * that path.
 */
#include "geometry/displacedmesh/DisplacementSampling.h"

#include "geometry/displacedmesh/StaticGrid.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

float blendedLevel(const float levels[3], double s, double t) {
  // The weight is one over the distance to an edge, so 1e18 makes an edge's own level win on it.
  auto weight = [](double x) { return x <= 0 ? 1e18 : 1 / x; };
  const double A = weight(s), B = weight(t), C = weight(1 - s - t);
  const double l = (A * levels[2] + B * levels[0] + C * levels[1]) / (A + B + C);
  return float(std::max(1.0, l));
}

Vector coarseSample(const Vector* samples, int n, int i, int j, int c) {
  c = std::max(c, 1);
  if (c >= n) return samples[gridVertexIndex(n, i, j)];
  // With n = 8 and c = 2, vertex (1, 2) has g = 4, fc = 0.5, fr = 0.25 and blends vertices (0, 0),
  // (0, 4), (4, 0) by 0.25, 0.5, 0.25.
  const int g = n / c;
  const int R = i / g, J = j / g;
  const float fc = float(j - J * g) / g, fr = float(i - R * g) / g;
  const int r0 = std::min(n, R * g), r1 = std::min(n, (R + 1) * g);
  auto at = [&](int r, int col) { return samples[gridVertexIndex(n, r, std::min(col, n - r))]; };
  if (fc + fr <= 1) return at(r0, J * g) * (1 - fc - fr) + at(r0, (J + 1) * g) * fc + at(r1, J * g) * fr;
  return at(r0, (J + 1) * g) * (1 - fr) + at(r1, (J + 1) * g) * (fr + fc - 1) + at(r1, J * g) * (1 - fc);
}

Vector blendedSample(const Vector* samples, int n, int i, int j, const float levels[3]) {
  const float lambda = blendedLevel(levels, double(j) / n, double(i) / n);
  const float L = std::log(lambda) / std::log(2.0f);
  const int k = std::min(int(std::floor(L)), 30);
  const int N = 1 << k;
  // Level 3 gives L = 1.585, hence 0.415 of grid 2 and 0.585 of grid 4.
  const float f = L - float(k);
  return coarseSample(samples, n, i, j, N) * (1 - f) + coarseSample(samples, n, i, j, 2 * N) * f;
}

Vector finiteDisplacement(const Vector& d, const Vector& lo, const Vector& hi) {
  Vector out = d;
  for (int c = 0; c < 3; c++)
    if (!std::isfinite(d[c])) out[c] = clampDisplacement(d[c], lo[c], hi[c]);
  return out;
}

void widenBox(StaticBox& box) {
  if (box.isEmpty()) return;
  for (int a = 0; a < 3; a++) {
    box.pmin[a] -= (std::fabs(box.pmin[a]) + 1) * 1e-5f;
    box.pmax[a] += (std::fabs(box.pmax[a]) + 1) * 1e-5f;
  }
}

}  // namespace TUtils
