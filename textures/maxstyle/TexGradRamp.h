// TexGradRamp: a ramp of colour keys (`positions` with a constant colour or
// a texture each, `colors`), sorted once per frame and looked up at a
// position that `gradient_type` derives from the uvw (four corner, box,
// diagonal, linear, pong, radial, spiral, sweep, tartan), from the shading
// normal against the view (normal) or from `texture_map`'s intensity
// (mapped); lighting and unknown types are (0, 0, 0, 0). Distortion noise
// (regular, fractal or turbulent, cut by two thresholds) moves the
// position. The lower key's `interpolation` (one per key, or one for all)
// blends towards the next key: none, linear, expUp, expDown, smooth; bump
// and spike blend linearly. The last segment's interpolation decides
// whether positions beyond 1 repeat (none) or hold the last key.
//
// Choices where nothing else is fixed: pong and sweep give the upper key's
// colour in a segment between two keys at one position, and take the
// position 0 at the one uv point where their ratio is 0 / 0.
//
// Threads: frameBegin reads and sorts the keys while nothing shades; the
// look-ups run on every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"
#include "textures/maxstyle/DistortionNoise.h"
#include "textures/maxstyle/GradientKeys.h"

#include <vector>

namespace TUtils {

class TexGradRamp : public MappedTexture {
public:
  // gradient_type values.
  enum Type {
    fourCorner, box, diagonal, lighting, linear, mapped, normal, pong, radial, spiral, sweep, tartan
  };

  explicit TexGradRamp(TeskPluginDesc* desc) : MappedTexture(desc, needsNoise) {}
  static void declareParams(ParamBlock<TexGradRamp> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override { gradientKeyBounds(keys, alphaFromIntensity, lo, hi); }
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences2D(rc, uvw, footprint);
  }

  void frameBegin(TeskRenderer* renderer) override;

  // The distortion noise's offset of the position at (u, v).
  float noiseOffset(float u, float v) const;

  int gradientType = 0;                   // "gradient_type"
  // The values the scene gave, read per key at frameBegin.
  TeskPluginParameter* positionsGiven = nullptr;      // "positions"
  TeskPluginParameter* colorsGiven = nullptr;         // "colors"
  TeskPluginParameter* interpolationGiven = nullptr;  // "interpolation"
  // "noise_type", "noise_amount", "noise_size", "noise_levels",
  // "noise_phase", "noise_treshold_low", "noise_treshold_high", "noise_smooth".
  DistortionNoise noise{.thresholdHigh = 0, .high = 0, .scale = 0};
  TextureInterface* textureMap = nullptr; // "texture_map"
  // Set at frameBegin.
  std::vector<GradientKey> keys;          // sorted by position
  std::vector<float> sweepTangents;       // tan(position * pi / 2) of each key

private:
  // The colour between keys `lower` and lower + 1 at weights t, s.
  AColor blendKeys(TeskContext& rc, size_t lower, double t, double s) const;
  AColor lookUp(TeskContext& rc, double p, int lastInterp) const;
  AColor pongLookUp(TeskContext& rc, float a, float b, float m, int lastInterp) const;
  AColor sweepLookUp(TeskContext& rc, float a, float b, float m, int lastInterp) const;
};

}  // namespace TUtils
