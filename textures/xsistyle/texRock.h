// texRock (TexXSIRock): a granular two-colour texture. One value-noise
// look-up at the mapped point over twice the grain size, less the mix
// ratio, is r; a soft exponential step of width `diffusion` turns r into
// the second colour's weight D (0.5 at r = 0, towards 1 above and 0 below),
// or a hard step for a connected diffusion of exactly 0. No bump; the
// real-time description is the framework's bake.
//
// `use_3d_mapping` is listed (scenes set it) but not bound: the uvw always
// comes from the generator. A grain size below 1e-9 (0 and negative ones
// too) is taken as 1e-9. A float input that is not a finite number, or a
// weight the formula takes out of the finite range (a tiny negative
// diffusion), gives the first colour at that point.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

#include <cmath>

namespace TUtils {

class texRock : public MappedTexture {
public:
  explicit texRock(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texRock> p);

  static constexpr float smallestGrain = 1e-9f;

  // The second colour's weight for r = noise - mix_ratio, with diffusion c;
  // `hard` for the step of a connected diffusion of 0.
  static float weight(float r, float c, bool hard) {
    if (hard) return r > 0 ? 1.0f : 0.0f;
    return r > 0 ? 0.5f - 0.5f * (std::exp(-r / c) - 1) : 0.5f * std::exp(r / c);
  }

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* color1Tex = nullptr;
  TextureInterface* color2Tex = nullptr;
  TextureFloatInterface* grainSize = nullptr;
  TextureFloatInterface* diffusion = nullptr;
  TextureFloatInterface* mixRatio = nullptr;

private:
  // Built-in values, constants and helpers of the evaluation.
  static inline const AColor color1Fallback{0, 0, 0, 1};
  static inline const AColor color2Fallback{1, 1, 1, 1};
  static constexpr float grainSizeFallback = 0.01f, diffusionFallback = 1, mixRatioFallback = 0.5f;
};

}  // namespace TUtils
