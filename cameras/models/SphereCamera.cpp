/*
 * Turns a pixel into a longitude and a latitude, and these into a direction from the camera
 * position; the angles stay double until their sines and cosines are taken.
 */
#include "cameras/models/SphereCamera.h"

#include <cmath>
#include <numbers>

namespace TUtils {

// The centre column gives pi/2, cosine 0 and sine 1, so getRay looks along direction there.
double SphereCamera::longitude(double x) const { return 2 * std::numbers::pi * ((x - width / 2) * su + 0.25); }

float SphereCamera::height01(double y) const {
  float t = float(2 * (height / 2 - y) * sv);
  // Wraps once: 1.2 becomes -0.8.
  if (t < -1) t += 2;
  if (t > 1) t -= 2;
  return t;
}

bool SphereCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  const double theta = longitude(x);
  const double phi = height01(y) * std::numbers::pi / 2;
  const float ct = float(std::cos(theta)), st = float(std::sin(theta));
  const float cp = float(std::cos(phi)), sp = float(std::sin(phi));
  ray.p = position;
  ray.dir = right * (-ct * cp) + direction * (st * cp) + up * sp;
  if (derivatives) {
    // One row lowers t by 2 sv, hence phi by pi sv.
    const float dTheta = float(2 * std::numbers::pi * su), dPhi = float(-std::numbers::pi * sv);
    derivatives->dPdx = derivatives->dPdy = Vector(0, 0, 0);
    derivatives->dDdx = (right * (st * cp) + direction * (ct * cp)) * dTheta;
    derivatives->dDdy = (right * (ct * sp) - direction * (st * sp) + up * cp) * dPhi;
  }
  return true;
}

}  // namespace TUtils
