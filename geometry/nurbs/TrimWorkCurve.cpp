/*
 * Sets up a curve's point and knot arrays and evaluates the curve from them. After a successful
 * allocate the caller fills in the control points; the knots may stay as generated. Evaluation
 * reads the first knot without a size check, so it relies on that order.
 */
#include "geometry/nurbs/TrimWorkCurve.h"

#include "geometry/nurbs/KnotVector.h"
#include "geometry/nurbs/PlanarPredicates.h"
#include "geometry/nurbs/SurfacePatch.h"

#include <algorithm>
#include <vector>

namespace TUtils {

int TrimWorkCurve::allocate(int p, int n, bool uniform) {
  *this = TrimWorkCurve();
  if (!patchShapeIsValid(p, 0, n, 1)) return 0;
  degree = p;
  // For example, p = 3 and n = 4 give lastKnot = 7 and a return value of 8.
  count = n;
  lastControl = n - 1;
  lastKnot = p + n;
  cvs.resize(size_t(n));
  knots.resize(size_t(lastKnot) + 1);
  generateKnots(knots.data(), p, n, uniform);
  return lastKnot + 1;
}

TrimVertex evaluateTrimCurve(const TrimWorkCurve& c, double t) {
  const std::vector<double>& k = c.knots;
  if (k[0] >= t - EPS) return c.cvs.front();
  if (t >= k[size_t(c.lastKnot)] - EPS) return c.cvs[size_t(c.lastControl)];
  int lo = findKnotSpan(k.data(), c.lastKnot, t);
  const int p = c.degree;
  // On a knot one blending round fewer is needed: p = 3 takes three points and two rounds instead
  // of four and three.
  const int s = (p > 0 && knotCoincides(k.data(), lo, t)) ? 1 : 0;
  // Only a parameter outside the valid domain can reach past the points.
  lo = std::clamp(lo, p, c.lastControl + s);
  // Scratch column d[m] = point lo - p + m; small degrees stay on the stack.
  constexpr int STACK_COLUMN = 8;
  TrimVertex local[STACK_COLUMN];
  std::vector<TrimVertex> heap;
  TrimVertex* d = local;
  if (p - s + 1 > STACK_COLUMN) {
    heap.resize(size_t(p - s + 1));
    d = heap.data();
  }
  const int first = lo - p;
  for (int m = 0; m <= p - s; m++) d[m] = c.cvs[size_t(first + m)];
  for (int r = 1; r <= p - s; r++) {
    // Runs downwards so that the left neighbour still holds the previous round's value.
    for (int j = lo - s; j >= first + r; j--) {
      const double alpha = (t - k[size_t(j)]) / (k[size_t(j + p - r + 1)] - k[size_t(j)]);
      const float a = float(alpha), b = float(1.0 - alpha);
      TrimVertex& out = d[j - first];
      const TrimVertex& prev = d[j - first - 1];
      out = {b * prev.x + a * out.x, b * prev.y + a * out.y, b * prev.w + a * out.w};
    }
  }
  return d[p - s];
}

}  // namespace TUtils
