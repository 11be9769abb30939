// texWood (TexXSIWood): wood in the uv plane. Growth rings round a centre
// point in every unit tile, each ring blending from the vein colour at its
// start into the filler colour, the ring coordinate moved by a per-tile
// value noise; the pattern optionally distorted by a two-component fractal
// turbulence (inside the tiling with `wobbly_struct`, after it without);
// over it a grain of the grain colour where a fine value noise, through the
// grain curve K (xsiWoodGrain.h), rises past 1 - grain_density. No bump; the
// real-time description is the framework's bake.
//
// Unconnected inputs take the built-in colours and numbers; `layer_size`
// is at least 0.001; a connected `vein_spread` of exactly 0 gives the vein
// colour everywhere, a connected `grain_size` of exactly 0 the finest grain,
// a zero `grain_bias` or `grain_density` no grain. Negative amplitudes,
// ratios, spreads and sizes go through the formulas as they are. The
// turbulence's octaves stop at maxOctaves (a complexity beyond that adds
// nothing the float lattice can show). A float input that is not a finite
// number, or a colour the formulas take out of the finite range (a negative
// bias has no exponent, a tiny negative spread overflows), gives the filler
// colour at that point.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

#include <cmath>
#include <initializer_list>

namespace TUtils {

class texWood : public MappedTexture {
public:
  explicit texWood(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texWood> p);

  static constexpr int maxOctaves = 64;

  // What the turbulence of one point reads.
  struct Turbulence {
    float uAmp = 0, vAmp = 0, ratio = 0.35f, complexity = 0.35f;
    Vector frequency{1, 1, 1};
    bool absolute = false;
  };
  // The displacement (du, dv) of the point p (z of the result 0).
  static Vector turbulence(const Turbulence& t, const Vector& p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* fillerColorTex = nullptr;
  TextureInterface* veinColorTex = nullptr;
  TextureInterface* grainColorTex = nullptr;
  TextureFloatInterface* veinSpread = nullptr;
  TextureFloatInterface* grainBias = nullptr;
  TextureFloatInterface* grainSize = nullptr;
  TextureFloatInterface* grainDensity = nullptr;
  int wobblyStruct = 1;
  TextureFloatInterface* age = nullptr;
  TextureFloatInterface* layerSize = nullptr;
  TextureFloatInterface* randomness = nullptr;
  TextureFloatInterface* centerU = nullptr;
  TextureFloatInterface* centerV = nullptr;
  TextureFloatInterface* ratio = nullptr;
  TextureFloatInterface* complexity = nullptr;
  TextureFloatInterface* uAmp = nullptr;
  TextureFloatInterface* vAmp = nullptr;
  Vector frequency{1, 1, 1};
  int absolute = 0;

private:
  // Built-in values, constants and helpers of the evaluation.
  static inline const AColor fillerFallback{0.82f, 0.62f, 0.47f, 1};
  static inline const AColor veinFallback{0.15f, 0.07f, 0.03f, 1};
  static inline const AColor grainFallback{0.11f, 0.03f, 0, 1};
  static constexpr float veinSpreadFallback = 0.25f, grainBiasFallback = 0.5f, grainSizeFallback = 0.5f;
  static constexpr float grainDensityFallback = 0.5f, ageFallback = 50, layerSizeFallback = 0.05f;
  static constexpr float randomnessFallback = 0.5f, centerUFallback = 0.5f, centerVFallback = -0.5f;
  static constexpr float ratioFallback = 0.35f, complexityFallback = 0.35f;
  static constexpr float smallestLayer = 0.001f;
  // The mean of |N - 0.5| for N uniform on [0, 1): centres the absolute mode.
  static constexpr float absoluteMean = 0.25f;
  // Where the grain curve is centred on the noise, and its scale.
  static constexpr float grainCentre = 0.485f;
  static constexpr double grainScale = 2.4036289027722493;
  // Grain space: per unit of a `grain_size` given, and for a connected 0.
  static constexpr float grainPerSize = 100, grainDepthPerSize = 2;
  static constexpr float finestGrain = 1000, finestGrainDepth = 20;
  static constexpr float grainWaveAmplitude = 3, grainWaveFrequency = 0.05f;

  static bool allFinite(std::initializer_list<float> values) {
    for (float v : values)
      if (!std::isfinite(v)) return false;
    return true;
  }

  static bool finiteColor(const AColor& c) { return allFinite({c.color.r, c.color.g, c.color.b, c.alpha}); }
};

}  // namespace TUtils
