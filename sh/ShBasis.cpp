/*
 * Evaluates spherical harmonics for a direction by building each band from the two below it. The
 * factors are computed beforehand, so evaluation needs only products and sums. Bands must be
 * filled in ascending order, since each reads finished values from the same output array.
 */
#include "sh/ShBasis.h"

#include <cmath>

namespace TUtils {

void computeShBasisFactors(int highestBand, float* factors) {
  factors[0] = 0.28209478f;
  if (highestBand < 1) return;
  factors[shCoeffIndex(1, 0)] = 1.7320508f * factors[0];
  factors[shCoeffIndex(1, 1)] = -factors[shCoeffIndex(1, 0)];
  factors[shCoeffIndex(1, -1)] = 0;  // band 1 has no Bf
  for (int l = 2; l <= highestBand; l++) {
    const float ll = float(l) * float(l);
    const float four = 4 * ll - 1;
    factors[shCoeffIndex(l, 0)] = std::sqrt(four) / float(l);
    for (int m = 1; m <= l - 1; m++) factors[shCoeffIndex(l, m)] = std::sqrt(four / (ll - float(m * m)));
    factors[shCoeffIndex(l, l)] = -std::sqrt(float(2 * l + 1) / float(2 * l));
    // Orders 0 to l-2 take the slots -1 to -(l-1): for l = 3, m = 0 and 1 land at -1 and -2.
    for (int m = 0; m <= l - 2; m++) {
      const float lm1 = float(l - 1) * float(l - 1) - float(m * m);
      factors[shCoeffIndex(l, -1 - m)] =
          -std::sqrt(float(2 * l + 1) * lm1 / (float(2 * l - 3) * (ll - float(m * m))));
    }
    factors[shCoeffIndex(l, -l)] = 0;  // the slot no factor uses
  }
}

void evaluateShBasis(const ShBasisFactors& f, const Vector& d, float* out) {
  const float x = d.x, y = d.y, z = d.z;
  out[0] = f.factors[0];
  if (f.highestBand < 1) return;
  const float a11 = f.a(1, 1);
  out[shCoeffIndex(1, 0)] = f.a(1, 0) * z;
  out[shCoeffIndex(1, -1)] = a11 * y;
  out[shCoeffIndex(1, 1)] = a11 * x;
  for (int l = 2; l <= f.highestBand; l++) {
    float* band = out + shCoeffIndex(l, 0);
    const float* prev = out + shCoeffIndex(l - 1, 0);
    const float* prev2 = out + shCoeffIndex(l - 2, 0);
    const float all = f.a(l, l);
    // The outermost pair is the previous outermost pair multiplied by x + iy, with the real part
    // here and the imaginary part below.
    band[l] = all * (x * prev[l - 1] - y * prev[-(l - 1)]);
    band[-l] = all * (y * prev[l - 1] + x * prev[-(l - 1)]);
    const float alm1 = f.a(l, l - 1);
    // Band l-2 has no order l-1, so there is no second term; reading prev2 here would leave its
    // band.
    band[l - 1] = alm1 * z * prev[l - 1];
    band[-(l - 1)] = alm1 * z * prev[-(l - 1)];
    for (int m = 0; m <= l - 2; m++) {
      const float alm = f.a(l, m) * z, b = f.bf(l, m);
      band[m] = alm * prev[m] + b * prev2[m];
      if (m) band[-m] = alm * prev[-m] + b * prev2[-m];
    }
  }
}

}  // namespace TUtils
