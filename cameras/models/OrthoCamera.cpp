/*
 * Maps pixels to parallel rays and back: getRay spreads the pixel over the view rectangle, and
 * worldToImage undoes that by projecting onto right and up, so only the components along those two
 * count.
 */
#include "cameras/models/OrthoCamera.h"

namespace TUtils {

bool OrthoCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  const float fx = (float(x) * invWidth - 0.5f) * viewWidth;
  const float fy = (0.5f - float(y) * invHeight) * viewHeight;
  ray.p = offsetPoint(fx, fy, 0);
  ray.dir = direction;
  if (derivatives) {
    derivatives->dPdx = right * (viewWidth * invWidth);
    // Negative because rows grow downwards, against up.
    derivatives->dPdy = up * (-viewHeight * invHeight);
    derivatives->dDdx = derivatives->dDdy = Vector(0, 0, 0);
  }
  return true;
}

void OrthoCamera::worldToImage(const Vector& point, float& x, float& y, float lu, float lv) {
  const Vector q(point.x - float(position.x), point.y - float(position.y), point.z - float(position.z));
  x = (dotf(q, right) / viewWidth + 0.5f) * width;
  y = (0.5f - dotf(q, up) / viewHeight) * height;
}

}  // namespace TUtils
