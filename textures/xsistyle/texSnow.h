// texSnow (TexXSISnow): snow on the surfaces that face up (+y). The shading
// normal's y, less `randomness` times a value noise of the mapped point at
// 7 rand_freq (which roughens the snow line), is compared with the
// threshold: above 1 - threshold the snow colour covers the surface colour
// by min(1, excess * depth_decay) * thickness. No bump; the real-time
// description is the framework's bake.
//
// A connected `randomness` of exactly 0 skips the noise (and `rand_freq`
// is not evaluated). A float input that is not a finite number gives the
// surface colour at that point.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class texSnow : public MappedTexture {
public:
  explicit texSnow(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texSnow> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* snowCol = nullptr;
  TextureInterface* surfaceCol = nullptr;
  TextureFloatInterface* threshold = nullptr;
  TextureFloatInterface* depthDecay = nullptr;
  TextureFloatInterface* thickness = nullptr;
  TextureFloatInterface* randomness = nullptr;
  TextureFloatInterface* randFreq = nullptr;

private:
  // Built-in values, constants and helpers of the evaluation.
  static inline const AColor snowFallback{0, 0, 1, 1};
  static inline const AColor surfaceFallback{1, 1, 1, 1};
  static constexpr float thresholdFallback = 0.9f, depthDecayFallback = 5, thicknessFallback = 0.7f;
  static constexpr float randomnessFallback = 0.5f, randFreqFallback = 15;
  // The noise's frequency per unit of rand_freq.
  static constexpr float noisePerFrequency = 7;
};

}  // namespace TUtils
