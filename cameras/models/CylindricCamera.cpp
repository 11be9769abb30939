/*
 * Maps the column to an angle around the up axis and the row to a height, which tilts the ray in
 * the point variant and moves its origin in the other. Both variants share the horizontal
 * derivative.
 */
#include "cameras/models/CylindricCamera.h"

#include <cmath>

namespace TUtils {

bool CylindricCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  // The left edge gives plus half the angle, the centre 0; the minus sign on sin a below turns
  // positive angles to the left.
  const float a = (0.5f - float(x) * invWidth) * horizontalAngle;
  const float sa = std::sin(a), ca = std::cos(a);
  const float daDx = -invWidth * horizontalAngle;
  const Vector dHorizontal = (right * (-ca) - direction * sa) * daDx;  // of R(-sin a) + V cos a, per pixel in x
  const float row = 0.5f - float(y) * invHeight;
  if (pointVariant) {
    const Vector D = right * (-sa) + direction * ca + up * (row * verticalScale);
    ray.p = position;
    ray.dir = normalize(D);
    if (derivatives) {
      derivatives->dPdx = derivatives->dPdy = Vector(0, 0, 0);
      derivatives->dDdx = unitDerivative(D, dHorizontal);
      derivatives->dDdy = unitDerivative(D, up * (-invHeight * verticalScale));
    }
  } else {
    ray.p = offsetPoint(0, row * cylinderHeight, 0);
    // Already unit length, since right and direction are perpendicular unit vectors, so no
    // normalisation or unitDerivative is needed.
    ray.dir = right * (-sa) + direction * ca;
    if (derivatives) {
      derivatives->dPdx = Vector(0, 0, 0);
      derivatives->dPdy = up * (-cylinderHeight * invHeight);
      derivatives->dDdx = dHorizontal;
      derivatives->dDdy = Vector(0, 0, 0);
    }
  }
  return true;
}

}  // namespace TUtils
