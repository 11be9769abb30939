/*
 * Turns layer colours and random numbers into the values the shading code needs. At each point
 * blendLayer's results feed compositeLayers; each Naive sample passes from pickNaiveLayer to
 * warpRadius.
 */
#include "shading/sss/hostfastsss/FastSSSLayers.h"

#include <algorithm>
#include <cmath>

namespace fastsss {

float radialExponentOfBias(float bias) {
  const float b = -bias;
  return b > 0 ? 1.0f / (1.0f + b) : 1.0f - b;
}

Color blendLayer(const Color& K, bool hasMap, const Color& map, float alpha, float amount, float exponent) {
  Color c = K;
  if (hasMap) {
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    const Color m(std::max(map.r, 0.0f), std::max(map.g, 0.0f), std::max(map.b, 0.0f));
    // Alpha only weakens K: with K 0.8, amount 0.5, alpha 0 and map 0.4 the result is 0.8 + 0.2 =
    // 1.
    c = K * (1 - amount * a) + m * amount;
  }
  if (exponent == 1.0f) return c;
  // Negative channels (a colour set below 0) stay black rather than NaN.
  auto power = [&](float x) { return x > 0 ? std::pow(x, exponent) : 0.0f; };
  return Color(power(c.r), power(c.g), power(c.b));
}

FastSSSLayers compositeLayers(const Color& shallow, const Color& deep, const Color& back) {
  auto through = [](const Color& c) { return Color(std::max(1 - c.r, 0.0f), std::max(1 - c.g, 0.0f), std::max(1 - c.b, 0.0f)); };
  FastSSSLayers l;
  l.shallow = shallow;
  // Uses deep before its own attenuation: shallow 0.6, deep 0.8, back 1 give back 0.2 x 0.4 =
  // 0.08.
  l.back = back * through(deep) * through(shallow);
  l.deep = deep * through(shallow);
  return l;
}

double roughDiffuseFactor(double c, float roughness, bool weigh, double probLight) {
  // At c = 1 and roughness 0.25 this is 0.875.
  double f = std::pow(c, 1.0 - roughness) * (2.0 - roughness) * 0.5;
  if (weigh) {
    const double p2 = probLight * probLight, denom = 4 * c * c + p2;
    f = denom > 0 ? f * p2 / denom : 0.0;
  }
  return f;
}

NaivePick pickNaiveLayer(float u1, const Color& shallow, const Color& deep, float shallowRadius, float deepRadius) {
  NaivePick p;
  const float s = average(shallow), d = average(deep);
  if (!(s + d > 0)) return p;
  const float G = d / (s + d);
  // G is the chance of a deep sample: shallow 0.3 and deep 0.1 give 0.25, so deep samples weigh 4.
  // With u1 below 1, a black layer is never picked and neither division meets zero.
  if (u1 >= G) {
    p.radius = shallowRadius * std::sqrt((u1 - G) / (1 - G));
    p.weight = 1 / (1 - G);
  } else {
    p.radius = shallowRadius + (deepRadius - shallowRadius) * std::sqrt(u1 / G);
    p.weight = 1 / G;
    p.deep = true;
  }
  return p;
}

float warpRadius(float rho, float deepRadius, float exponent) {
  if (!(deepRadius > 0)) return rho;
  return deepRadius * std::pow(rho / deepRadius, exponent);
}

int64_t naiveSamplesWanted(int subdivs) {
  const int64_t n = std::max<int64_t>(subdivs, 1);
  return n * n;
}

// Bounded before narrowing to int: 300 subdivs want 90000 and get 65536.
int naiveSampleCount(int subdivs) { return int(std::min(naiveSamplesWanted(subdivs), kMaxNaiveSamples)); }

}  // namespace fastsss
