/*
 * Takes the longitude from the base class but uses the wrapped row height itself as the component
 * along up, with c as the matching horizontal radius.
 */
#include "cameras/models/WarpedSphereCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

bool WarpedSphereCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  const double theta = longitude(x);
  const float t = height01(y);
  // A row far outside the image can leave t beyond 1 after the single wrap, such as 3.5 to 1.5;
  // the clamp keeps the root real.
  const float c = std::sqrt(std::max(0.0f, 1 - t * t));
  const float ct = float(std::cos(theta)), st = float(std::sin(theta));
  ray.p = position;
  ray.dir = right * (-c * ct) + direction * (c * st) + up * t;
  if (derivatives) {
    const float dTheta = float(2 * std::numbers::pi * su), dt = -2 * sv;
    derivatives->dPdx = derivatives->dPdy = Vector(0, 0, 0);
    derivatives->dDdx = (right * (c * st) + direction * (c * ct)) * dTheta;
    // dc/dt = -t/c: no derivative at the poles.
    derivatives->dDdy = std::fabs(c) < 1e-12f ? Vector(0, 0, 0)
                                              : (right * (t / c * ct) - direction * (t / c * st) + up) * dt;
  }
  return true;
}

}  // namespace TUtils
