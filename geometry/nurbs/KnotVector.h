// Knot-vector helpers of the NURBS surface math: the generated knot vectors,
// the span search and de Boor's levels, with the one knot tolerance, and the
// scratch those levels run in. Pure functions; any thread may call them.
#pragma once
#include "geometry/nurbs/PlanarPredicates.h"

#include <memory>

namespace TUtils {

// The tolerance of knot comparisons (the domain geometry's EPS).
inline constexpr double knotEps = EPS;

// Writes the count + degree + 1 knots of a generated vector: uniform, knot
// i = i; otherwise clamped uniform, 0 up to the degree, then 1, 2, ...,
// then count - degree from index count on.
void generateKnots(double* knots, int degree, int count, bool uniform);

// The last index lo of knots[0 .. lastKnot] whose knot is at most t + knotEps,
// by bisection (lo < lastKnot; 0 when lastKnot is 1).
int findKnotSpan(const double* knots, int lastKnot, double t);

// Whether knots[lo] coincides with t within knotEps (strictly).
inline bool knotCoincides(const double* knots, int lo, double t) {
  const double d = knots[lo] - t;
  return d > -knotEps && d < knotEps;
}

// De Boor's levels at t over the points of control indices lo - p .. lo - s,
// held in d[0 .. p - s]; the result is the last point of the last level.
HomogeneousPoint deBoorLevels(HomogeneousPoint* d, const double* knots, int lo, int p, int s, double t);

// Room for degree + 1 homogeneous points: on the stack for the degrees of
// real surfaces, from the heap for larger ones (the degree is scene data).
class DeBoorScratch {
public:
  explicit DeBoorScratch(int degree) {
    if (degree + 1 > inlineCount) heap.reset(new HomogeneousPoint[size_t(degree) + 1]);
  }
  ~DeBoorScratch() {}
  HomogeneousPoint* data() { return heap ? heap.get() : local; }

private:
  static constexpr int inlineCount = 16;
  // Left unset: every evaluation writes the points it reads (the union keeps
  // the points' default values from being written on each call).
  union {
    HomogeneousPoint local[inlineCount];
  };
  std::unique_ptr<HomogeneousPoint[]> heap;
};

}  // namespace TUtils
