/*
 * Bends a unit ray at a surface by Snell's law and weighs the result with the Fresnel equations;
 * the direction from the first function can serve as r in the second.
 */
#include "shading/stdmtl/SurfaceOptics.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

Vector getRefractDir(const Vector& d, const Vector& n, float eta, int& totalInternal) {
  // The negated test also catches a NaN index, which eta <= 0 would let through.
  if (!(eta > 0)) eta = 1;
  const bool leaving = dotd(d, n) >= 0;
  const Vector t = crossf(n, d);
  const float s = t.length();
  float sr = leaving ? s * eta : s / eta;
  float k;
  totalInternal = 0;
  if (sr >= 1) {
    if (leaving) {
      totalInternal = 1;
      return d - n * float(2 * dotd(d, n));
    }
    sr = 0.95f;
    k = -0.31224993f;
  } else {
    k = std::sqrt(std::max(0.0f, 1 - sr * sr));
    if (!leaving) k = -k;
  }
  const float etaT = leaving ? eta : 1 / eta;
  // crossf(t, n) is the part of d along the surface, of length s. Entering with eta 1.5 and s 0.6,
  // it shrinks to 0.4 and k is about -0.917.
  return normalize(crossf(t, n) * etaT + n * k);
}

float getFresnelCoeff(const Vector& d, const Vector& n, const Vector& r, float eta) {
  if (std::fabs(eta - 1) < 1e-6f) return 0;
  const double ci = -dotd(d, n), ct = -dotd(r, n);
  if (ci > 1 || ct > 1) {
    const double f = (eta - 1.0) / (eta + 1.0);
    return float(f * f);
  }
  // At exactly grazing incidence both ratios below divide by a zero cosine;
  // the reflectance there is 1.
  if (ci == 0 || ct == 0) return 1;
  const double a = eta * ct / ci, b = eta * ci / ct;
  // The s- and p-polarised amplitudes, averaged as squares below.
  const double fs = (a - 1) / (a + 1), fp = (b - 1) / (b + 1);
  return float((fs * fs + fp * fp) / 2);
}

}  // namespace TUtils
