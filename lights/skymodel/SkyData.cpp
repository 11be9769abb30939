/*
 * Evaluates daylight in a direction from values worked out once per record. ensureSkyData creates
 * the model if needed and runs init, which derives the sun angle first and from it the zenith
 * values, sun colours and CIE normalisation; init must have finished before a lookup. evalSky and
 * evalDir both end in skyColor, which finds chromaticity and luminance, converts them to RGB,
 * scales them and then adds the sun disc.
 */
#include "lights/skymodel/SkyData.h"

#include "lights/skymodel/AirScattering.h"
#include "lights/skymodel/SunSpectrum.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/Spectral.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

constexpr double sunRadiusKm = 695000.0;
// computeSunColor divides by the same distance, so a change here has to be made there too, or the
// disc's brightness no longer fits cosSunRadius.
constexpr double sunDistanceKm = 149140000.0;
// Below this the sky is lifted to just above the horizon.
constexpr float horizonLift = 0.001f;
constexpr float cieCellAngle = 0.03141593f;  // pi/100
constexpr float cieCellArea = 0.0009869605f; // (pi/100)^2

// The ratio is 1 at the zenith, where cosTheta is 1 and gamma equals thetaS, so z comes back
// unchanged. cosTheta must be positive because it divides.
float perez(const float c[5], float cosTheta, float gamma, float thetaS, float z) {
  const float cg = std::cos(gamma), cs = std::cos(thetaS);
  const float num = (1.0f + c[0] * std::exp(c[1] / cosTheta)) * (1.0f + c[2] * std::exp(c[3] * gamma) + c[4] * cg * cg);
  const float den = (1.0f + c[0] * std::exp(c[1])) * (1.0f + c[2] * std::exp(c[3] * thetaS) + c[4] * cs * cs);
  return z * num / den;
}

float cieClearLuminance(float cosTheta, float gamma, float cosGamma) {
  return (1.0f - std::exp(-0.32f / cosTheta)) * (1.0f + 10.98f * std::exp(-3.0f * gamma) + 0.4945f * cosGamma * cosGamma);
}

void setCoeffs(float c[5], float a, float b, float cc, float d, float e) {
  c[0] = a;
  c[1] = b;
  c[2] = cc;
  c[3] = d;
  c[4] = e;
}

}  // namespace

void makeSunFrame(const Vector& w, Vector& u, Vector& v) {
  Vector c = crossf(w, Vector(0.643782f, 0.98432f, 0.324632f));
  // A w parallel to the first helper gives a cross product too short to normalise, so a second
  // helper in another direction takes over.
  if (c.lengthSqr() < 1e-12f) c = crossf(w, Vector(0.432902f, 0.43223f, 0.908953f));
  u = normalize(c);
  v = normalize(crossf(w, u));
}

_SkyData::~_SkyData() { delete samplerPools; }

void _SkyData::init(const SunSkyParams& p, int threadCount) {
  params = p;
  if (samplerPools) samplerPools->init(threadCount);

  Vector u, v;
  const Vector& w = p.sunDir;
  makeSunFrame(w, u, v);
  sunFrame = Transform(Matrix(u, v, w), p.sunPos);
  Matrix inv;
  if (!sunFrame.m.tryInverse(inv)) inv = sunFrame.m.transposed();  // a degenerate sun direction
  sunFrameInverse = Transform(inv, -(inv * p.sunPos));

  // A record with directions a little off unit length must not leave acos's domain.
  thetaS = std::acos(std::clamp(dotf(p.upDir, p.sunDir), -1.0f, 1.0f));
  thetaS2 = thetaS * thetaS;
  thetaS3 = thetaS2 * thetaS;
  T = p.turbidity;
  T2 = T * T;

  chi = (4.0f / 9.0f - T / 120.0f) * (std::numbers::pi_v<float> - 2.0f * thetaS);
  // The formula yields thousands of cd/m2, hence the factor 1000 in photometric units. With T = 3
  // and the sun at the zenith, chi is 1.318, tan(chi) about 3.87 and zenithY about 29 500; with
  // the sun on the horizon chi is 0 and about 1770 remains.
  zenithY = ((4.0453f * T - 4.9710f) * std::tan(chi) + 2.4192f - 0.2155f * T) * (p.equalEnergyUnits ? 100.0f : 1000.0f);
  zenithX = T2 * (0.00165f * thetaS3 - 0.00374f * thetaS2 + 0.00208f * thetaS) +
            T * (-0.02902f * thetaS3 + 0.06377f * thetaS2 - 0.03202f * thetaS + 0.00394f) +
            (0.11693f * thetaS3 - 0.21196f * thetaS2 + 0.06052f * thetaS + 0.25885f);
  zenithYchrom = T2 * (0.00275f * thetaS3 - 0.0061f * thetaS2 + 0.00316f * thetaS) +
                 T * (-0.04214f * thetaS3 + 0.0897f * thetaS2 - 0.04153f * thetaS + 0.00515f) +
                 (0.15346f * thetaS3 - 0.26756f * thetaS2 + 0.06669f * thetaS + 0.26688f);

  if (p.skyModel == 0)
    setCoeffs(perez_Y, 0.17872f * T - 1.46303f, -0.3554f * T + 0.42749f, -0.02266f * T + 5.32505f,
              0.12064f * T - 2.57705f, -0.06696f * T + 0.37027f);
  else if (p.skyModel == 1)
    setCoeffs(perez_Y, -1.0f, -0.32f, 10.989011f, -3.0f, 0.49450547f);

  const double r = double(p.sizeMultiplier) * sunRadiusKm;
  const double rel = r / sunDistanceKm;
  // Radius over distance is the sine of the angular radius. A multiplier of 1 gives 0.00466 and a
  // cosine of about 0.9999891; the multiplier must stay below about 214, near which the sine
  // reaches 1.
  cosSunRadius = float(std::sqrt(1.0 - rel * rel));

  setCoeffs(perez_x, -0.01925f * T - 0.25922f, -0.06651f * T + 0.00081f, -0.00041f * T + 0.21247f,
            -0.06409f * T - 0.89887f, -0.00325f * T + 0.04517f);
  setCoeffs(perez_y, -0.01669f * T - 0.26078f, -0.09495f * T + 0.00921f, -0.00792f * T + 0.21023f,
            -0.04405f * T - 1.65369f, -0.01092f * T + 0.05291f);

  Color disc, illum;
  computeSunColor(thetaS, T, p.ozone, r, p.waterVapour, p.equalEnergyUnits, disc, &illum);
  const float vm = p.intensityMultiplier * p.photometricScale;
  sunColor = disc * vm * p.filterColor;
  sunLightColor = illum * vm * p.filterColor;

  computeScatteringColors(T, beta_m, beta_p);

  CIEmul = 0;
  // The loops integrate the unscaled luminance times cos(theta) over the upper hemisphere, which
  // is its horizontal illuminance; horizIllum divided by that is the factor that makes the sky
  // deliver the requested level. For the overcast sky the integral is close to 7 pi / 3 = 7.33, so
  // 25 000 lux gives about 3410.
  if (p.skyModel == 1 || p.skyModel == 2) {
    Vector a, b;
    makeSunFrame(p.upDir, a, b);
    double sum = 0;
    for (int k = 0; k < 50; k++) {
      const float theta = float(k) * cieCellAngle + 1e-6f;
      const float ct = std::cos(theta), st = std::sin(theta);
      for (int j = 0; j < 200; j++) {
        const float phi = float(j) * cieCellAngle;
        float f;
        if (p.skyModel == 1) {
          const Vector d = (a * (st * std::cos(phi)) + b * (st * std::sin(phi)) + p.upDir * ct) * 0.99999f;
          const float cg = dotf(d, p.sunDir);
          f = cieClearLuminance(ct, std::acos(std::clamp(cg, -1.0f, 1.0f)), cg);
        } else {
          f = 1.0f + 2.0f * ct;
        }
        sum += double(f) * ct * st;
      }
    }
    CIEmul = float(double(p.horizIllum) / (sum * cieCellArea));
  }
}

Color _SkyData::skyColor(const Vector& d, float probReflection, bool noDisc) const {
  const SunSkyParams& p = params;
  // evalDir does not lift its direction, so this clamp is what keeps the divisions by cosTheta
  // finite at and below the horizon.
  const float cosTheta = std::clamp(dotf(p.upDir, d), horizonLift, 1.0f);
  float cg = dotf(p.sunDir, d), gamma;
  if (cg <= -1.0f) {
    gamma = std::numbers::pi_v<float>;
    cg = -1.0f;
  } else if (cg >= 1.0f) {
    gamma = 0;
    cg = 1.0f;
  } else {
    gamma = std::acos(cg);
  }

  float x, y, Y;
  switch (p.skyModel) {
    case 0:
      x = perez(perez_x, cosTheta, gamma, thetaS, zenithX);
      y = perez(perez_y, cosTheta, gamma, thetaS, zenithYchrom);
      Y = perez(perez_Y, cosTheta, gamma, thetaS, zenithY);
      break;
    case 1:
      x = perez(perez_x, cosTheta, gamma, thetaS, zenithX);
      y = perez(perez_y, cosTheta, gamma, thetaS, zenithYchrom);
      Y = CIEmul * cieClearLuminance(cosTheta, gamma, cg);
      break;
    case 2:
      x = 0.31f;
      y = 0.33f;
      Y = CIEmul * (1.0f + 2.0f * cosTheta);
      break;
    default:
      return Color(0.0f);
  }

  Color c(0.0f);
  if (!p.equalEnergyUnits) {
    const Color rgb = xyzToRgb(x / y, 1.0f, (1.0f - x - y) / y);
    const float m = rgb.intensity();
    if (m >= 1e-6f) c = rgb * (Y / m);
  } else {
    const float flatY = flatSpectrumXYZ().y / 5.0f;
    c = xyzToRgb(x * Y / y / flatY, Y / flatY, (1.0f - x - y) * Y / y / flatY);
  }
  // intensityMultiplier scales the sky of model 0 alone, since the CIE skies take their level from
  // horizIllum.
  c *= p.skyModel == 0 ? p.intensityMultiplier * p.photometricScale : p.photometricScale;

  if (!p.invisible && !noDisc) {
    // The disc is weighted by the power heuristic between sampling the sun and following this ray:
    // w = pR^2 / (pL^2 + pR^2). For a sun of normal size pL is about 92 000, so an equal pR gives
    // 0.5, a mirror ray's 1e18 gives 1, and a pR near zero drops the disc.
    const float pL = cosSunRadius < 0.999999f ? 1.0f / (1.0f - cosSunRadius) : 1e18f;
    const float pR = probReflection;
    // In double: pR is 1e18 for mirror rays, whose square overflows a float.
    const float w = pR < 1e-12f ? 0.0f : float(double(pR) * pR / (double(pL) * pL + double(pR) * pR));
    if (w > 0 && dotf(p.sunDir, d) > cosSunRadius) c += sunColor * w;
  }
  return Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
}

Color _SkyData::evalSky(const TeskContext& rc) const {
  const Vector& up = params.upDir;
  Vector d = rc.rayDir;
  const float t = dotf(up, d);
  // Raises the direction until its height along up is 0.001: with up on z, (0.8, 0, -0.6) becomes
  // (0.8, 0, 0.001) before normalising. The sun angle and disc test in skyColor then use the
  // raised direction.
  if (t < horizonLift) {
    d += up * (horizonLift - t);
    if (d.length() > 1e-12f) d = normalize(d);
  }
  return skyColor(d, rc.sampleProbability, (rc.rayFlags & rayFlagGI) != 0);
}

Color _SkyData::evalDir(const Vector& dir, float probReflection, int noSunDisc) const {
  return skyColor(dir, probReflection, noSunDisc != 0);
}

void ensureSkyData(_SkyData*& slot, const SunSkyParams& p, int threadCount) {
  if (!slot) slot = new _SkyData();
  // Runs for a new and an existing model alike. A new one has no samplerPools yet, so pools
  // attached afterwards are first initialised by the next call.
  slot->init(p, threadCount);
}

void deleteSunLightData(_SkyData*& slot) {
  delete slot;  // the destructor frees the sampler pools first
  slot = nullptr;
}

}  // namespace TUtils
