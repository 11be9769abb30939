// The working form of one trim curve for the trim sampler: homogeneous
// control points (x along v, y along u, w) and a knot vector that is either
// generated here (uniform or clamped uniform) or filled in by the sampler,
// and its point evaluation.
// Owns its arrays; a failed allocation takes the framework allocator's
// failure path (diagnostics, then the thrown failure text). Plain value.
#pragma once
#include "geometry/nurbs/TrimCurve.h"

#include <cstddef>
#include <vector>

namespace TUtils {

struct TrimWorkCurve {
  std::vector<TrimVertex> cvs;
  int count = 0;
  int lastControl = -1;
  int lastKnot = -1;
  int degree = 0;
  std::vector<double> knots;

  // Room for `count` control points (unset) and degree + count + 1 generated
  // knots; returns the number of knots written. A negative degree, fewer
  // points than degree + 1 or a knot count beyond int writes none: 0, the
  // curve left empty.
  int allocate(int degree, int count, bool uniform);

  // The valid domain (knots[degree], knots[lastKnot - degree]).
  struct Domain {
    double lo, hi;
  };
  Domain domain() const { return {knots[std::size_t(degree)], knots[std::size_t(lastKnot - degree)]}; }
};

// The homogeneous curve point at t (not divided by w), by de Boor in single
// precision with the domain's knot tolerance; t at or beyond either end knot
// gives that end's control point. The curve must be allocated.
TrimVertex evaluateTrimCurve(const TrimWorkCurve& curve, double t);

}  // namespace TUtils
