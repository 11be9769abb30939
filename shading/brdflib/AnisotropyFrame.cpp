#include "shading/brdflib/AnisotropyFrame.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

Vector normalizedIfLong(const Vector& a) {
  const float len = a.length();
  return len > 1e-12f ? a / len : a;
}

// The anisotropy direction: the second column of the inverse of the
// generator's frame (zero for a singular frame), else the fixed axis.
Vector anisotropyDirection(TeskContext& rc, UVWGenInterface* uvwgen, const Vector& fixedAxis) {
  if (!uvwgen) return fixedAxis;
  const unsigned savedFlags = rc.rayFlags;
  rc.rayFlags |= rayFlagSmoothDerivs;
  bool valid = true;
  const Matrix frame = uvwgen->getUVWTransform(rc, &valid).m;
  rc.rayFlags = savedFlags;
  if (!valid) return fixedAxis;
  Matrix inverse;
  if (!frame.tryInverse(inverse)) return Vector(0, 0, 0);
  return inverse[1];
}

}  // namespace

void computeAnisotropyFrame(TeskContext& rc, const Vector& n, float anisotropy, float rotation,
                            UVWGenInterface* uvwgen, const Vector& fixedAxis, Vector& u, Vector& v, Vector& w) {
  const LobeFrame isotropic(n);
  w = n;
  if (std::fabs(anisotropy) < 1e-6f) {
    u = isotropic.u;
    v = isotropic.v;
    return;
  }
  const Vector d = anisotropyDirection(rc, uvwgen, fixedAxis);
  u = normalizedIfLong(crossf(n, d));
  v = normalizedIfLong(crossf(u, n));
  if (std::fabs(rotation) > 1e-6f) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    const Vector u0 = u;
    u = u0 * c - v * s;
    v = v * c + u0 * s;
  }
  if (crossf(u, v).lengthSqr() < 1e-6f) {
    u = isotropic.u;
    v = isotropic.v;
  }
  // At |a| = 1 the stretch would divide by zero; the strongest stretch kept
  // is a thousandfold.
  const float a = std::clamp(anisotropy, -0.999f, 0.999f);
  if (a > 0) {
    u = u / (1 - a);
    v = v * (1 - a);
  } else {
    u = u * (1 + a);
    v = v / (1 + a);
  }
}

}  // namespace TUtils
