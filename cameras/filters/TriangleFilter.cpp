/*
 * Works on radial distance; the early return keeps weights beyond the radius from going negative.
 */
#include "cameras/filters/TriangleFilter.h"

#include <cmath>

namespace TUtils {

float TriangleFilter::evaluate(double dx, double dy) const {
  const double d2 = dx * dx + dy * dy, r = radius;
  if (d2 > r * r) return 0.0f;
  return float(1.0 - std::sqrt(d2) / r);
}

}  // namespace TUtils
