// A B-spline curve with homogeneous control points (x·w, y·w, z·w, w): a row
// or column of a surface patch, or the derivative of one. It owns its point
// and knot arrays; refilling a curve replaces them. The operations here cut
// a curve in two exactly by knot insertion, build its derivative curve and
// evaluate it by de Boor's algorithm.
//
// Plain values; the operations are pure functions of their arguments (the
// outputs excepted), so any thread may call them on curves it owns.
#pragma once
#include "geometry/nurbs/PlanarPredicates.h"

#include <vector>

namespace TUtils {

struct RationalCurve {
  std::vector<HomogeneousPoint> points;  // pointCount control points
  int pointCount = 0;
  int lastPoint = -1;  // n
  int lastKnot = -1;   // m = n + degree + 1
  int degree = 0;
  std::vector<double> knots;  // m + 1

  HomogeneousPoint& point(int i) { return points[size_t(i)]; }
  const HomogeneousPoint& point(int i) const { return points[size_t(i)]; }
  // Releases the arrays: pointCount 0.
  void clear();
  // Sets the degree and the counts for n + 1 points and sizes both arrays.
  void resize(int degree, int pointCount);

  // Cuts the curve at x into low (the part below x) and high (above x),
  // which together trace it and share the curve point at x; both end in
  // p + 1 copies of x there. False (outputs untouched) when x lies outside
  // the valid domain [knots[p], knots[n + 1]] or the curve is not well formed.
  bool splitAt(double x, RationalCurve& low, RationalCurve& high) const;
};

// The curve's counts agree with its arrays, its degree is not negative and it
// has at least degree + 1 points.
bool curveIsWellFormed(const RationalCurve& curve);

// destination = the derivative of the weighted source curve: degree p - 1,
// points p / (k[i+p+1] - k[i+1]) · (P[i+1] - P[i]), the source's knots without
// the first and the last. A knot span of zero length (a knot whose
// multiplicity exceeds the degree) contributes a zero point, the limit of
// its basis function's vanishing support; the derivative of a degree-0
// curve is the zero curve over the same knots.
void derivativeCurve(const RationalCurve& source, RationalCurve& destination);

// The homogeneous curve point at t (de Boor, knot tolerance 1e-12): the
// first or the last control point at or beyond the end knots. Outside the
// valid domain the nearest end span's polynomial is continued. The curve
// must be well formed (the evaluator's curves are, by construction).
HomogeneousPoint evaluateCurvePoint(const RationalCurve& curve, double t);

}  // namespace TUtils
