// The arithmetic of the TeskFastSSS material that needs no renderer: the
// radial exponent of `bias`, a layer colour over its map, the front-to-back
// compositing of the three layers, the rough diffuse factor of the BSDF's
// direct light, the Naive estimator's layer choice and radial warp, and the
// bounded Naive sample count. Plain functions; any thread.
#pragma once
#include "framework/base/Vector.h"

#include <cstdint>

namespace fastsss {

using TUtils::Color;

// With b = -bias: 1 / (1 + b) when b > 0, else 1 - b (bias 1 gives 2, -1 gives 0.5).
float radialExponentOfBias(float bias);

// The layer colour K over a map's (r, g, b, alpha) at `amount`: K (1 - amount
// clamp(alpha, 0, 1)) + amount max(rgb, 0); then each channel to the power
// `exponent`.
Color blendLayer(const Color& K, bool hasMap, const Color& map, float alpha, float amount, float exponent);

// The composited layers: back behind deep behind shallow.
struct FastSSSLayers {
  Color shallow, deep, back;
  Color total() const { return shallow + deep; }
};
FastSSSLayers compositeLayers(const Color& shallow, const Color& deep, const Color& back);

inline float average(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// The rough diffuse factor of a light at cosine c (c^(1 - roughness)
// (2 - roughness) / 2), weighed by p^2 / ((2c)^2 + p^2) when `weigh`.
double roughDiffuseFactor(double c, float roughness, bool weigh, double probLight);

// One Naive sample's layer for the number u1 in [0, 1): its radius on the
// surface before the warp, its weight and whether it is a deep sample.
// Both layers black (no layer has a probability): weight 0.
struct NaivePick {
  float radius = 0, weight = 0;
  bool deep = false;
};
NaivePick pickNaiveLayer(float u1, const Color& shallow, const Color& deep, float shallowRadius, float deepRadius);

// deepRadius (rho / deepRadius)^exponent; rho itself without a deep radius.
float warpRadius(float rho, float deepRadius, float exponent);

// The Naive samples a shading point takes for `subdivs` (squared in 64
// bits), at most kMaxNaiveSamples.
constexpr int64_t kMaxNaiveSamples = 65536;
int64_t naiveSamplesWanted(int subdivs);
int naiveSampleCount(int subdivs);

}  // namespace fastsss
