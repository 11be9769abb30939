/*
 * Computes what light keeps, and how it spreads in azimuth, on its way through a hair fibre.
 * HairCrossSection::set has to succeed first, because attenuation, azimuthal and HairCaustic read
 * the indices and the angle c it leaves. For the refracted paths azimuthal solves a cubic for the
 * entry angles that come out at phi, then adds the attenuation of each, weighted by how densely
 * rays leave there.
 */
#include "shading/materials/brdfhair/HairLobeMath.h"

#include "framework/base/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

constexpr float piCubed = pi * pi * pi;

float clamp1(float x) { return std::clamp(x, -1.0f, 1.0f); }
// NaN counts as 0 before the clamp, so that asin never sees it.
float safeAsin(float x) { return std::asin(x == x ? clamp1(x) : 0.0f); }

}  // namespace

int solveCubic(double a2, double a1, double a0, double roots[3]) {
  // With a0 near 0 one x factors out and a quadratic is left: x^3 - 4x gives 2 and -2. A
  // discriminant near 0 counts as one double root.
  if (std::fabs(a0) < std::max(1e-16 * std::fabs(a0), 1e-16)) {
    const double delta = a2 * a2 - 4 * a1;
    if (std::fabs(delta) < std::max(1e-12 * std::fabs(delta), 1e-12)) {
      roots[0] = -a2 / 2;
      return 1;
    }
    if (delta > 0) {
      const double s = std::sqrt(delta);
      roots[0] = (s - a2) / 2;
      roots[1] = -(a2 + s) / 2;
      return 2;
    }
    return 0;
  }
  const double Q = (3 * a1 - a2 * a2) / 9, R = ((9 * a1 - 2 * a2 * a2) * a2 - 27 * a0) / 54;
  const double D = R * R + Q * Q * Q;
  // Three real roots come from the trigonometric form, without complex cube roots: x^3 - 7x + 6
  // has Q = -7/3, R = -3 and D about -3.7, and gives 2, -3 and 1.
  if (!(D > 0)) {
    const double theta = std::acos(std::clamp(R / std::sqrt(-Q * Q * Q), -1.0, 1.0));
    const double m = 2 * std::sqrt(-Q), shift = a2 / 3;
    roots[0] = m * std::cos(theta / 3) - shift;
    roots[1] = m * std::cos((theta + 2 * std::numbers::pi) / 3) - shift;
    roots[2] = m * std::cos((theta + 4 * std::numbers::pi) / 3) - shift;
    return 3;
  }
  // cbrt(R + sqrt D) + cbrt(R - sqrt D), the smaller term taken as -Q over
  // the larger (their product is -Q): R - sqrt D itself cancels to noise
  // where Q is small, and the cube root magnifies it.
  const double s = std::sqrt(D), big = std::cbrt(R + std::copysign(s, R));
  roots[0] = -a2 / 3 + big + (big != 0 ? -Q / big : 0.0);
  return 1;
}

float hairFresnel(float a, float b, float x) {
  const float c = std::cos(std::fabs(x));
  float r1, r2;
  if (c >= 1) {
    r1 = (1 - a) / (1 + a);
    r2 = (1 - b) / (1 + b);
  } else {
    const float s2 = 1 - c * c;
    const float qa = 1 - s2 / (a * a), qb = 1 - s2 / (b * b);
    // A negative term under the root means total internal reflection, so the amplitude is 1; the
    // negated test sends NaN the same way.
    if (!(qa >= 0)) {
      r1 = 1;
    } else {
      const float q = std::sqrt(qa);
      r1 = (c - a * q) / (a * q + c);
    }
    if (!(qb >= 0)) {
      r2 = 1;
    } else {
      const float q = std::sqrt(qb);
      r2 = (q - b * c) / (b * c + q);
    }
  }
  const float f = (r1 * r1 + r2 * r2) / 2;
  // A vanishing denominator reflects everything.
  return f == f ? std::clamp(f, 0.0f, 1.0f) : 1.0f;
}

bool HairCrossSection::set(float index, float thetaD, float thetaI, const Color& absorption) {
  const float cosD = std::cos(thetaD), sinD = std::sin(thetaD);
  const float e2 = index * index - sinD * sinD;
  if (!(cosD > 1e-6f) || !(e2 > 0)) return false;
  etaPerp = std::sqrt(e2) / cosD;
  etaPar = index * index / etaPerp;
  if (!std::isfinite(etaPerp) || !std::isfinite(etaPar) || !(etaPar > 0)) return false;
  eta = index;
  cosThetaI = std::cos(thetaI);
  c = safeAsin(1 / etaPerp);
  sigma = absorption;
  return true;
}

Color HairCrossSection::attenuation(int p, float gamma) const {
  const float f = hairFresnel(etaPerp, etaPar, gamma);
  if (p == 0) return Color(f);
  const float gammaT = safeAsin(std::sin(gamma) / etaPerp);
  const float cosT = clamp1(etaPerp / eta * cosThetaI);
  // The chord is 2 cos(gammaT) radii across the section, and 1 / cosT longer along a tilted path.
  // For p = 1, gamma = 0 and cosT = 1 it is 2 radii, so an absorption of 0.2 keeps exp(-0.4),
  // about 0.67.
  const float len = 2 * float(p) * std::cos(gammaT) / std::max(1e-12f, cosT);
  const Color e(std::exp(-sigma.r * len), std::exp(-sigma.g * len), std::exp(-sigma.b * len));
  const float ft = hairFresnel(1 / etaPerp, 1 / etaPar, gammaT);
  float k = (1 - f) * (1 - ft);
  if (p > 1) k *= ft;
  return e * k;
}

Color HairCrossSection::azimuthal(int p, float phi) const {
  double roots[3];
  int n = 0;
  const float pc = float(p) * c;
  if (p == 0) {
    roots[n++] = pi - phi / 2;
  } else {
    // The exit azimuth is approximated by (6 pc / pi - 2) gamma - (8 pc / pi^3) gamma^3 + p pi;
    // k3, k1 and k0 are its coefficients less the wanted azimuth.
    const float k3 = -8 * pc / piCubed, k1 = 6 * pc / pi - 2;
    const float phiP = p == 1 ? phi : phi + 2 * pi;
    const float k0 = float(p) * pi - phiP;
    if (std::fabs(k3) < 1e-12f) {
      if (std::fabs(k0) >= 1e-12f) roots[n++] = 0;
    } else {
      n = solveCubic(0, k1 / k3, k0 / k3, roots);
    }
  }
  Color sum;
  for (int i = 0; i < n; i++) {
    const float gamma = float(roots[i]);
    const float h = std::sin(gamma), g = safeAsin(h);
    // The derivative by gamma over cos(gamma) is the derivative by the offset h. The floors hold
    // the weight to at most 1e5 where the slope vanishes and rays bunch up.
    const float slope = ((6 * pc / pi - 2) - 24 * (pc / piCubed) * g * g) / std::max(1e-5f, std::sqrt(1 - h * h));
    sum += attenuation(p, gamma) * (1 / std::max(1e-5f, 2 * std::fabs(slope)));
  }
  return sum;
}

HairCaustic::HairCaustic(const HairCrossSection& x, float w, float fadeRange, float causticLimit) {
  const float c = x.c;
  float h = 0;
  if (x.etaPerp < 2) {
    // The caustic lies where the TRT azimuth is stationary: 12 c / pi - 2 = (48 c / pi^3) gamma^2.
    // Below etaPerp = 2, c exceeds pi / 6 and the left side is positive; at 2 it reaches 0.
    gammaC = std::sqrt(std::max(0.0f, (12 * c / pi - 2) / (48 * c / piCubed)));
    h = std::fabs(std::sin(gammaC));
    const float d = std::fabs((-96 * c / piCubed) * safeAsin(h) * h / std::max(1e-12f, std::pow(1 - h * h, 1.5f)));
    // No curvature: the limit holds; no width: no caustic.
    limit = d > 0 ? std::min(causticLimit, 2 * std::sqrt(std::max(0.0f, 2 * w / d))) : causticLimit;
    fade = 1;
  } else {
    limit = causticLimit;
    const float s = fadeRange > 0 ? std::clamp((x.etaPerp - 2) / fadeRange, 0.0f, 1.0f) : 1.0f;
    fade = s * s * s * (s * (6 * s - 15) + 10);
  }
  const float g = safeAsin(h);
  phiC = (12 * c / pi - 2) * g - (16 * c / piCubed) * g * g * g + 2 * pi;
  if (phiC > 2 * pi) phiC -= 2 * pi;
}

}  // namespace TUtils
