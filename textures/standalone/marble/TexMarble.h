// TexMarble: veins across v at the crests of a sine of v, bent by a fractal
// sum of the shared Perlin noise, in a vein colour that fades into a filler
// colour over a width, a diffusion and a contrast. Every control is a
// texture read at the shading point (a fallback when unconnected); the bump
// is the three-dimensional difference bump.
//
// An octave count of 0 or below gives no bend (val = 0); a control that is
// not finite takes its fallback, said once per frame.
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexMarble : public MappedTexture {
public:
  explicit TexMarble(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;
  static void declareParams(ParamBlock<TexMarble> p);

  // The fractal bend at uvw for `octaves` octaves of amplitude ratio
  // `ratio`, the ripples scaling the axes.
  static float bend(const PerlinNoise& perlin, const Vector& uvw, const Color& ripples, int octaves, float ratio);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences3D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* fillerTex = nullptr;
  TextureInterface* veinTex = nullptr;
  TextureFloatInterface* veinWidthTex = nullptr;
  TextureFloatInterface* diffusionTex = nullptr;
  TextureFloatInterface* contrastTex = nullptr;
  TextureFloatInterface* amplitudeTex = nullptr;
  TextureFloatInterface* ratioTex = nullptr;
  TextureInterface* ripplesTex = nullptr;
  TextureFloatInterface* depthMinTex = nullptr;
  TextureFloatInterface* depthMaxTex = nullptr;
  FiniteInput veinWidth{"vein_width", 0.1f};
  FiniteInput diffusion{"diffusion", 0.5f};
  FiniteInput contrast{"contrast", 0.5f};
  FiniteInput amplitude{"amplitude", 1.5f};
  FiniteInput ratio{"ratio", 0.707f};
  FiniteInput depthMin{"depth_min", 0.0f};
  FiniteInput depthMax{"depth_max", 20.0f};
};

}  // namespace TUtils
