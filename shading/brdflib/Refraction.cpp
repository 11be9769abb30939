#include "shading/brdflib/Refraction.h"

#include <cmath>

namespace TUtils {

bool colorIsBlack(const Color& c) { return c.r < 1e-12f && c.g < 1e-12f && c.b < 1e-12f; }

void getRefractDirDerivs(const Vector& D, const Vector& N, float ior, Vector& R, int& totalReflection,
                         const Vector& dDx, const Vector& dDy, Vector& dRx, Vector& dRy) {
  const bool entering = dotd(D, N) < 0;
  const float eta = entering ? 1.0f / ior : ior;
  const Vector n = entering ? N : -N;  // faces the incoming ray
  const float c = -dotf(D, n);
  const float cx = -dotf(dDx, n);
  const float cy = -dotf(dDy, n);
  const float k = 1 - (1 - c * c) * eta * eta;
  if (k > 1e-6f) {
    totalReflection = 0;
    const float s = std::sqrt(k);
    const float mu = eta * c - s;
    R = D * eta + n * mu;
    // d(mu) = eta dc - eta^2 c dc / s, from mu = eta c - sqrt(1 - (1 - c^2) eta^2).
    const float dmux = eta * cx - eta * eta * c * cx / s;
    const float dmuy = eta * cy - eta * eta * c * cy / s;
    dRx = dDx * eta + n * dmux;
    dRy = dDy * eta + n * dmuy;
    return;
  }
  totalReflection = 1;
  R = D - n * (2 * dotf(D, n));
  Vector h = R - D;
  const float len = h.length();
  if (len >= 1e-6f) h = h / len;
  dRx = dDx - h * (2 * dotf(dDx, h));
  dRy = dDy - h * (2 * dotf(dDy, h));
}

bool refractAboutNormal(const Vector& D, const Vector& P, float r, Vector& R) {
  const bool out = dotd(D, P) >= 0;
  float s = crossf(D, P).length();
  s = out ? s * r : s / r;
  if (s >= 1) {
    if (out) return false;
    s = 0.95f;
  }
  float e = std::sqrt(std::fmax(0.0f, 1 - s * s));
  if (!out) {
    r = 1 / r;
    e = -e;
  }
  // r times the part of D perpendicular to P, plus e along P.
  R = normalize(crossf(crossf(P, D), P) * r + P * e);
  return true;
}

}  // namespace TUtils
