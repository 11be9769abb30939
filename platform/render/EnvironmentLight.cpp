#include "platform/render/EnvironmentLight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

Vector EnvironmentLight::sampleDirection(double u1, double u2) const {
  const double z = 1 - 2 * u1;
  const double r = std::sqrt(std::max(0.0, 1 - z * z));
  const double phi = 2 * std::numbers::pi * u2;
  return Vector(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
}

// The light colour of a sample is the radiance Le times 2 / probLight. Why:
// probLight p is in units where the uniform hemisphere is 1, so the sample's
// density per steradian is p / (2 pi). A Lambert surface of albedo a reflects
// (a / pi) Le cos(theta) per steradian of light; over the density that is
// 2 a Le cos(theta) / p. A diffuse BRDF's eval answers a * lightColor * 0.5 t
// with t = 2 cos(theta), i.e. a * lightColor * cos(theta), so lightColor =
// 2 Le / p makes it the unbiased estimate. With the power heuristic the eval
// keeps the share p^2 / (t^2 + p^2) and the BRDF's own cosine samples (density
// t in the same units) that reach the environment get the rest.
Color EnvironmentLight::lightColor() const { return gi * (2.0f / sampleProbability); }

}  // namespace TUtils
