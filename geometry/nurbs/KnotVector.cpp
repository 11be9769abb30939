#include "geometry/nurbs/KnotVector.h"

namespace TUtils {

void generateKnots(double* knots, int degree, int count, bool uniform) {
  const int last = degree + count;
  for (int i = 0; i <= last; i++) {
    if (uniform)
      knots[i] = i;
    else
      knots[i] = i <= degree ? 0.0 : i < count ? double(i - degree) : double(count - degree);
  }
}

int findKnotSpan(const double* knots, int lastKnot, double t) {
  int lo = 0, hi = lastKnot;
  while (hi > lo + 1) {
    const int mid = (lo + hi) / 2;
    if (t + knotEps < knots[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

HomogeneousPoint deBoorLevels(HomogeneousPoint* d, const double* knots, int lo, int p, int s, double t) {
  // d[i] holds control index lo - p + i; each level replaces the points from
  // the top down, so the lower neighbour is still of the previous level.
  const int base = lo - p;
  for (int r = 1; r <= p - s; r++) {
    for (int j = lo - s; j >= base + r; j--) {
      const double a = (t - knots[j]) / (knots[j + p - r + 1] - knots[j]);
      HomogeneousPoint& hi = d[j - base];
      const HomogeneousPoint& low = d[j - base - 1];
      hi.x = (1 - a) * low.x + a * hi.x;
      hi.y = (1 - a) * low.y + a * hi.y;
      hi.z = (1 - a) * low.z + a * hi.z;
      hi.w = (1 - a) * low.w + a * hi.w;
    }
  }
  return d[p - s];
}

}  // namespace TUtils
