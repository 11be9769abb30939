#include "shading/materials/brdfglossy/CookTorranceBSDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/GlossyShading.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Below this the lobe value is a mirror's, and shorter vectors stay unnormalised.
constexpr float tiny = 1e-6f;
// The probability of a mirror direction.
constexpr float mirrorProbability = 1e18f;
// The Cook-Torrance lobe's Fresnel-like scale: 1 - sqrt(x) + sqrt(x) / 3.
constexpr float oneThird = 0.33333334f;

struct HalfVector {
  Vector world;  // taken back through the frame
  float hz;      // the lobe frame's third component
};

Vector normalizedIfLong(const Vector& a) {
  const float len = a.length();
  return len >= tiny ? a / len : a;
}

// A half vector in lobe coordinates, with its world direction through the frame u, v, w.
HalfVector halfVectorOf(const Vector& lobe, const Vector& u, const Vector& v, const Vector& w) {
  return {u * lobe.x + v * lobe.y + w * lobe.z, lobe.z};
}

}  // namespace

float CookTorranceBSDF::glossinessToExponent(float g) {
  const float x = (1 - g) * (1 - g);
  return x < tiny ? -1 : x;
}

float CookTorranceBSDF::lobeValue(const Vector& L, const Vector& V, float x) const {
  if (!(x >= tiny)) return 0;
  const HalfVector h = halfVectorOf(normalizedIfLong(toLobe(L - V)), frameU, frameV, frameW);
  const Vector wo = -V;
  const float nv = dotf(normal, wo), nl = dotf(normal, L), vh = dotf(wo, h.world);
  const float A = vh < tiny ? 0 : std::min({0.5f, h.hz * nv / vh, h.hz * nl / vh});
  if (!(A > 0) || h.hz < tiny || nv < tiny) return 0;
  const float hz2 = h.hz * h.hz;
  const float D = std::exp(-(1 / hz2 - 1) / x) / (hz2 * hz2 * x);
  const float sx = std::sqrt(x);
  return (1 - sx + sx * oneThird) * D * A / nv * stretchFactor(L - V);
}

float CookTorranceBSDF::probability(const Vector& L, const Vector& V, float x) const {
  if (std::fabs(x) < tiny || x < 0) return mirrorProbability;
  return beckmannProbability(L, V, x);
}

float CookTorranceBSDF::evalLobe(const Vector& L, const Vector& D) {
  float value = lobeValue(L, D, hilightParam);
  const float cosL = dotf(L, normal);
  if (lightThreshold > 0 && lightThreshold > cosL) value *= std::max(0.0f, cosL) / lightThreshold;
  return value;
}

float CookTorranceBSDF::lobeProbability(const Vector& dir, const Vector& D) { return probability(dir, D, samplingParam); }

Vector CookTorranceBSDF::sampleDirection(float u1, float u2, const Vector& V, float& prob, float& weight) {
  const float x = std::max(samplingParam, 0.0f);
  const float t = 1 + x * std::max(0.0f, -std::log(1 - u1));
  const float cosT = std::sqrt(1 / t);
  const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
  const float phi = twoPi * u2;
  const Vector hs = frameU * (std::cos(phi) * sinT) + frameV * (std::sin(phi) * sinT) + frameW * cosT;
  const Vector H = normalizedIfLong(hs);
  const Vector L = V - H * float(2 * dotd(V, H));
  const float ms = std::max(-dotf(V, frameW), dotf(L, frameW)) * x;
  if (ms < tiny) {
    // A mirror keeps its colour.
    prob = mirrorProbability;
    return L;
  }
  // The density of the half vectors drawn carried to L (exp(-tan^2 / x) is
  // 1 - u1), and the lobe over it.
  prob = beckmannProbability(hs, H, V, cosT, 1 - u1, x);
  weight = prob > 0 ? lobeValue(L, V, hilightParam) / prob : 0;
  return L;
}

Color CookTorranceBSDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor,
                             float probLight, int flags) {
  Color result(0.0f);
  if (!noReflection && hilightParam >= 0 && (flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular)) {
    const double e = evalLobe(L, rc.rayDir);
    const double q = lobeProbability(L, rc.rayDir);
    const double pl = double(probLight) * probLight;
    // pL^2 / (q^2 + pL^2), 1 for an unlimited light probability.
    const double w = !(pl > 0) ? 0 : std::isinf(pl) ? 1 : pl / (q * q + pl);
    result = filterColor * lightColor * float(e * w * 0.5);
  }
  passGlossyTransmission(subdivs, transmissionColor, lightColor, origLightColor);
  return result;
}

}  // namespace TUtils
