/*
 * Weights by the sinc of the radial distance; the cut at the radius keeps out its negative lobes.
 */
#include "cameras/filters/LanczosFilter.h"

#include "cameras/filters/FilterMath.h"

namespace TUtils {

float LanczosFilter::evaluate(double dx, double dy) const {
  const double d2 = dx * dx + dy * dy, r = radius;
  if (d2 > r * r) return 0.0f;
  return float(sinc1(filterPi * std::sqrt(d2) / r));
}

}  // namespace TUtils
