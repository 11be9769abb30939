/*
 * Half-open bounds make a sample midway between two pixel centres count once at radius 0.5.
 */
#include "cameras/filters/BoxFilter.h"

namespace TUtils {

float BoxFilter::evaluate(double dx, double dy) const {
  const double r = radius;
  return -r <= dx && dx < r && -r <= dy && dy < r ? 1.0f : 0.0f;
}

}  // namespace TUtils
