/*
 * Multiplies two sincs of the radial distance: one crosses zero at whole pixels, the other reaches
 * zero at the radius.
 */
#include "cameras/filters/SincLanczosFilter.h"

#include "cameras/filters/FilterMath.h"

namespace TUtils {

float SincLanczosFilter::evaluate(double dx, double dy) const {
  const double d2 = dx * dx + dy * dy, r = radius;
  if (d2 > r * r) return 0.0f;
  const double d = std::sqrt(d2);
  return float(sinc1(filterPi * d) * sinc1(filterPi * d / r));
}

}  // namespace TUtils
