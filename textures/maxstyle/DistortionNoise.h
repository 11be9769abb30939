// The distortion noise the gradients add to their position: regular,
// fractal or turbulent Perlin noise (blendNoise) at a point the texture
// builds from its uv, the scale and the phase, cut by two thresholds.
// The texture binds its own parameter names to the first block of fields
// (ParamBlock's record) and calls frameBegin before shading.
//
// Threads: frameBegin, before shading, is the only writer; value runs on
// every render thread at once and only reads.
#pragma once
#include "textures/maxstyle/BlendNoise.h"
#include "textures/maxstyle/TexNoise.h"

#include <cmath>
#include <utility>

namespace TUtils {

struct DistortionNoise {
  static constexpr int regular = 0;
  static constexpr int fractal = 1;
  static constexpr int turbulence = 2;

  // Bound to the texture's parameters.
  int type = regular;
  float amount = 0;
  float size = 1;
  float levels = 4;        // octaves; a fraction weighs the last one
  float phase = 0;         // the point's z
  float thresholdLow = 0;
  float thresholdHigh = 1;
  float smoothing = 0;     // of the thresholds' corners, in half widths

  // Set at frameBegin: the thresholds in increasing order, the uv scale
  // (20 / size, 0 for a size of 0) and the corners' smoothing width.
  float low = 0, high = 1, scale = 20, smoothWidth = 0;
  NoiseParams params{1};  // frequency 1

  void frameBegin() {
    params.frequency = 1.0f;
    low = thresholdLow, high = thresholdHigh;
    if (low > high) std::swap(low, high);
    scale = size != 0 ? 20 / size : 0.0f;
    smoothWidth = (high - low) * 0.5f * smoothing;
  }

  // The noise at p, in about [-1, 1] (not yet times amount). A fractal of
  // exactly one level is regular noise.
  float value(const MappedTexture& t, const Vector& p) const {
    float g = 0;
    if (type == regular || (type == fractal && levels == 1)) {
      g = blendNoise(t, params, p);
    } else if (type == fractal || type == turbulence) {
      const bool turbulent = type == turbulence;
      auto term = [&](float k) {
        const float n = blendNoise(t, params, p * k);
        return turbulent ? std::fabs(n) : n;
      };
      float k = 1, l = levels;
      for (; l >= 1; l -= 1, k *= 2) g += term(k) / k;
      if (l > 0) g += l * term(k) / k;
    }
    if (low < high) {
      const float f = smoothRamp((g + 1) * 0.5f, low, high, smoothWidth);
      g = 2 * (low * (1 - f) + high * f) - 1;
    }
    return g;
  }
};

}  // namespace TUtils
