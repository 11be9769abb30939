/*
 * Picks one of two cubics by the scaled radial distance, so the support is a disc.
 */
#include "cameras/filters/MitchellNetravaliFilter.h"

#include <cmath>

namespace TUtils {

float MitchellNetravaliFilter::evaluate(double dx, double dy) const {
  const double d2 = dx * dx + dy * dy, r = radius;
  if (d2 > r * r) return 0.0f;
  const double t = 2.0 * std::sqrt(d2) / r, b = B, c = C;
  // With B = C = 1/3 both cubics give 1/3 at t = 1, and the second reaches 0 at t = 2.
  if (t < 1.0) return float(((12 - 9 * b - 6 * c) * t + (-18 + 12 * b + 6 * c)) * t * t + (6 - 2 * b));
  return float((((-b - 6 * c) * t + (6 * b + 30 * c)) * t + (-12 * b - 48 * c)) * t + (8 * b + 24 * c));
}

}  // namespace TUtils
