#include "cameras/models/PinholeCamera.h"

#include "framework/base/MathConstants.h"

#include <cmath>

namespace TUtils {

void PinholeCamera::lensPoint(float lu, float lv, float& lx, float& ly) const {
  // The lens centre (lu +0: every camera ray without depth of field) skips
  // the library calls: pow(+0, e) is +0 for any e > 0.
  const float r = lu == 0 && !std::signbit(lu) && biasExponent > 0 ? 0.0f : std::sqrt(std::pow(lu, biasExponent));
  if (!bladesOn && lv == 0) {
    // theta is lv (a signed zero), whose cosine is 1 and sine lv itself:
    // every camera ray without depth of field skips the library call.
    lx = r;
    ly = r * lv;
  } else if (!bladesOn) {
    const float theta = twoPi * lv;
    lx = r * std::cos(theta);
    ly = r * std::sin(theta);
  } else {
    // On the polygon edge between blade corners k and k + 1.
    const float t = lv * float(bladeCount);
    const float k = std::floor(t), f = t - k;
    const float theta0 = k * pi * 2 / float(bladeCount) + bladeRotation;
    const float theta1 = (k + 1) * pi * 2 / float(bladeCount) + bladeRotation;
    lx = r * ((1 - f) * std::cos(theta0) + f * std::cos(theta1));
    ly = r * ((1 - f) * std::sin(theta0) + f * std::sin(theta1));
  }
  lx *= aperture;
  ly *= aperture;
  if (anisotropy > 0) {
    lx = lx / (1 - anisotropy);
    ly = ly * (1 - anisotropy);
  } else {
    lx = lx * (1 + anisotropy);
    ly = ly / (1 + anisotropy);
  }
}

bool PinholeCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  float lx, ly;
  lensPoint(lu, lv, lx, ly);
  ray.p = offsetPoint(lx, ly, 0);
  const float F = focalDistance;
  const float a = float(x - imgWidth / 2) * sx * F - lx;
  const float b = F * (float(y - imgHeight / 2) * sy) - ly;
  const Vector D = right * a + up * b + direction * F;
  // One root and one quotient for the direction and both its derivatives.
  float len;
  ray.dir = normalize(D, len);
  if (derivatives) {
    derivatives->dPdx = derivatives->dPdy = Vector(0, 0, 0);
    derivatives->dDdx = unitDerivative(D, len, ray.dir, right * (F * sx));
    derivatives->dDdy = unitDerivative(D, len, ray.dir, up * (F * sy));
  }
  return true;
}

void PinholeCamera::worldToImage(const Vector& point, float& x, float& y, float lu, float lv) {
  float lx, ly;
  lensPoint(lu, lv, lx, ly);
  const Vector P = position.toVector();
  const Vector Q = P + right * lx + up * ly;
  const Vector d = point - Q;
  const float t = dotf(d, direction);
  const Vector G = Q + d * (focalDistance / t) - P;
  const float depth = dotf(G, direction);
  if (!(depth >= 0)) {
    x = y = 0;
    return;
  }
  x = imgWidth / 2 + dotf(G, right) / depth / sx;
  y = imgHeight / 2 + dotf(G, up) / depth / sy;
}

Vector PinholeCamera::worldToImageDepth(const Vector& point) {
  const Vector q(point.x - float(position.x), point.y - float(position.y), point.z - float(position.z));
  const float depth = dotf(q, direction);
  return Vector(imgWidth / 2 + dotf(q, right) / (sx * depth), imgHeight / 2 + dotf(q, up) / (sy * depth), 1 / depth);
}

}  // namespace TUtils
