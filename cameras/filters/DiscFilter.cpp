/*
 * Compares squared distances, so no root is needed; the radius is squared in single precision.
 */
#include "cameras/filters/DiscFilter.h"

namespace TUtils {

float DiscFilter::evaluate(double dx, double dy) const {
  const float r2 = radius * radius;
  return dx * dx + dy * dy <= double(r2) ? 1.0f : 0.0f;
}

}  // namespace TUtils
