#include "textures/standalone/cellular/CellularContext.h"

#include "textures/standalone/cellnoise/CellNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// The cell side and the density the table is drawn for never go below these.
constexpr float smallestSize = 1e-9f;
constexpr double smallestDensity = 0.05;
// Beyond this density exp(density) is already infinite, every weight of
// the table 0 and every cell full; holding it here keeps the weights
// numbers (0, not 0 * inf) for any larger density.
constexpr double fullDensity = 1000;
constexpr int maxPoints = 9;
// Without a positive spread the distances are scaled by this.
constexpr float noSpreadFactor = 10.0f;
// The chess ids: the hash of a neighbouring cell, mod this, then its parity.
constexpr uint32_t parityModulus = 199;
}  // namespace

void CellularContext::frameBegin(float newDensity, float newSize, float newSpread, bool isChess) {
  density = newDensity, size = newSize, spread = newSpread, chess = isChess ? 1 : 0;
  const double lambda = std::min(fullDensity, std::max(smallestDensity, double(density)));
  const double E = std::exp(lambda);
  double P[11];
  int factorial = 1;
  for (int k = 0; k <= 10; k++) {
    if (k > 0) factorial *= k;
    P[k] = 1.0 / ((1.0 / std::pow(lambda, k)) * E * factorial);
  }
  T[0] = P[0];
  for (int k = 1; k <= maxPoints; k++) T[k] = T[k - 1] + P[k];
  T[10] = 1.0;
}

void CellularContext::getDistances(const Vector& p, double F[3], int ids[3]) const {
  for (int k = 0; k < 3; k++) F[k] = unfound[k], ids[k] = 0;
  if (T[0] != -1) {
    const float s = size > smallestSize ? size : smallestSize;
    const Vector q(p.x / s, p.y / s, p.z / s);
    const int32_t cx = cellFloor(q.x), cy = cellFloor(q.y), cz = cellFloor(q.z);
    const bool empty = density <= emptyDensity;
    for (int row = 0; row < cellSearchRows3D; row++) {
      const CellOffset3D& o = cellSearchOrder3D[row];
      const int32_t X = cx + o.dx, Y = cy + o.dy, Z = cz + o.dz;
      const uint32_t seed = cellRandomStep(cellSeed(X, Y, Z));
      int n = 0;
      if (!empty) {
        const double L = cellUniform(seed);
        for (int k = 1; k <= maxPoints; k++) n += T[k] < L;
      }
      uint32_t g = seed;
      for (int k = 0; k < n; k++) {
        double f[3];
        for (double& v : f) g = cellRandomStep(g), v = cellUniform(g);
        const Vector point(float(X + f[0]), float(Y + f[1]), float(Z + f[2]));
        const double d2 = double(cellDistance2(point, q));
        int at;
        if (d2 < F[0]) {
          at = 0;
        } else if (d2 < F[1]) {
          at = 1;
        } else if (d2 < F[2]) {
          at = 2;
        } else {
          continue;
        }
        for (int j = 2; j > at; j--) F[j] = F[j - 1], ids[j] = ids[j - 1];
        F[at] = d2;
        if (chess) ids[at] = int(cellRandomStep(cellSeed(X, Y + k, Z)) % parityModulus % 2);
      }
      if (row + 1 < cellSearchRows3D && !(F[2] > double(cellSearchOrder3D[row + 1].bound))) break;
    }
  }
  const float f = spread > 0 ? 1.0f / spread : noSpreadFactor;
  for (int k = 0; k < 3; k++) F[k] *= f;
}

}  // namespace TUtils
