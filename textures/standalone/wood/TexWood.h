// TexWood: concentric growth rings about (center_u, center_v) in the uv
// plane (the coordinate's fractional part), ring widths from a table built
// each frame (WoodRingTable), the rings displaced by fractal Perlin noise
// (the shared tables), a vein colour at the start of each ring fading into
// a filler colour over the ring, and small grain dots from a 2D cellular
// noise (the cell-noise kit's hash and 21-row order). 3D mapping
// (`use_3d_mapping`) or the UVW generator's coordinate; the bump is the 3D
// difference bump.
//
// A plain number that is not finite takes its default, said once per frame.
// The ring count 10 / layer_size is held within [0, maxRings] and the
// octave count (depth_min + depth_max) / 2 below maxOctaves, each said once
// per frame when held; a layer_size at or below 0 has no rings. No octave
// (a count of 0 or below) means no displacement.
//
// Owns the ring table from frameBegin to frameEnd; the inputs are the core's.
// Threads: the look-ups run on every render thread at once and only read
// what frameBegin wrote.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

#include <vector>

namespace TUtils {

// The plain numbers of TexWood, as given and as a frame uses them, with
// their defaults.
struct WoodNumbers {
  float veinSpread = 0.25f, layerSize = 0.05f, randomness = 0.5f, age = 20;
  float grainContr = 0.5f, grainSpacing = 0.01f;
  float centerU = 0.5f, centerV = -0.5f;
  float amplitudeX = 0, amplitudeY = 0, ratio = 0.35f;
  float ripplesX = 1, ripplesY = 1, ripplesZ = 1;
  float depthMin = 0, depthMax = 8;
};

class TexWood : public MappedTexture {
public:
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;
  static constexpr int maxRings = 100000;
  static constexpr int maxOctaves = 100;

  explicit TexWood(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexWood> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences3D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // The ring position at radius r: 0 at a ring's start, 1 at its end (above
  // 1 beyond the last entry); 1 without rings.
  float ringPosition(float r) const;
  int getRingCount() const { return ringCount; }

  TextureInterface* fillerColorTex = nullptr;
  TextureInterface* veinColorTex = nullptr;
  TextureInterface* grainColorTex = nullptr;
  using Numbers = WoodNumbers;
  Numbers given;
  // The displacement's fractal: the framework's defaults, the octave count
  // set each frame.
  NoiseParams woodNoise{1};

private:
  // The displacement d in [0, 1 - ratio] at uvw.
  float displacement(const Vector& uvw) const;
  // The grain dots' weight at (fx, fy) (0 outside every dot).
  float grainWeight(float fx, float fy) const;

  Numbers used;
  int ringCount = 0;
  std::vector<float> rings;
  float grainSpacingUsed = 0.01f, grainRadius2 = 0.16f;
  // Each number's check, its fallback the default.
  static constexpr Numbers defaults{};
  FiniteInput veinSpreadInput{"vein_spread", defaults.veinSpread}, layerSizeInput{"layer_size", defaults.layerSize};
  FiniteInput randomnessInput{"randomness", defaults.randomness}, ageInput{"age", defaults.age};
  FiniteInput grainContrInput{"grain_contr", defaults.grainContr};
  FiniteInput grainSpacingInput{"grain_spacing", defaults.grainSpacing};
  FiniteInput centerUInput{"center_u", defaults.centerU}, centerVInput{"center_v", defaults.centerV};
  FiniteInput amplitudeXInput{"amplitude_x", defaults.amplitudeX}, amplitudeYInput{"amplitude_y", defaults.amplitudeY};
  FiniteInput ratioInput{"ratio", defaults.ratio};
  FiniteInput ripplesXInput{"ripples_x", defaults.ripplesX}, ripplesYInput{"ripples_y", defaults.ripplesY};
  FiniteInput ripplesZInput{"ripples_z", defaults.ripplesZ};
  FiniteInput depthMinInput{"depth_min", defaults.depthMin}, depthMaxInput{"depth_max", defaults.depthMax};
};

}  // namespace TUtils
