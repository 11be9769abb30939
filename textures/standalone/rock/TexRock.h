// TexRock: a two-colour speckle, the shared Perlin noise at a fine grain
// thresholded by the mix ratio, with a linear transition band `diffusion`
// wide. The grain, the mix's mapping and the threshold are fixed at
// frameBegin; the bump is the three-dimensional difference bump.
//
// A grain, diffusion or mix that is not finite takes its default, said once
// per frame.
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read what frameBegin wrote.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexRock : public MappedTexture {
public:
  explicit TexRock(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;
  static void declareParams(ParamBlock<TexRock> p);

  // The effective mix of a mix ratio (jumps at 0.3 and 0.7) and its
  // threshold on the noise in 0..1.
  static float effectiveMix(float ratio);
  static float thresholdOf(float mix);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences3D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* color1Tex = nullptr;
  TextureInterface* color2Tex = nullptr;
  float grainSize = 0.01f, diffusion = 1.0f, mixRatio = 0.5f;
  NoiseParams rockNoise{1};  // the base frequency only
  // Set at frameBegin.
  float grain = 0.02f, diffusionUsed = 1.0f, threshold = 0.55f;
  FiniteInput grainInput{"grain_size", 0.01f};
  FiniteInput diffusionInput{"diffusion", 1.0f};
  FiniteInput mixInput{"mix_ratio", 0.5f};
};

}  // namespace TUtils
