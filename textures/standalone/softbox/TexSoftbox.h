// TexSoftbox: the emitting face of a soft box light over the uv square. A
// base colour (or texture) with an optional tint, brightened or darkened by
// a hot or dark spot with a soft radial falloff (optionally tiled), then
// multiplied by up to four gradients of keyed colours (vertical, horizontal,
// radial and a rectangular frame, the frame with optional Perlin noise of
// its own tables), each a SoftboxGradient; a multiplier and a gamma finish
// it; alpha 1. With the renderer's texture maps switched off it is (0, 0,
// 0, 0). No bump.
//
// The gradient lists are read at frameBegin: of unequal lengths the shorter
// is kept, a key that is no number is left out, each said once per frame; a
// gradient without keys multiplies by white. noise_levels is held at 100 at
// most (said once per frame); below 1 the fractal noise is none.
//
// Owns its gradients and noise tables; the base texture is the core's.
// Threads: the look-ups run on every render thread at once and only read
// what frameBegin wrote.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"
#include "textures/standalone/softbox/SoftboxGradient.h"

namespace TUtils {

class TexSoftbox : public MappedTexture {
public:
  static constexpr int mappedFlags = 0;
  static constexpr int maxNoiseLevels = 100;

  explicit TexSoftbox(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static void declareParams(ParamBlock<TexSoftbox> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }
  void frameBegin(TeskRenderer* renderer) override;

  // The spot's strength s at the spot coordinates (x, y).
  float spotAt(float x, float y) const;
  // The frame noise e at (u, v, w).
  float frameNoise(float u, float v, float w) const;

  Color baseColor{1, 1, 1};
  TextureInterface* baseTex = nullptr;
  int baseTexOn = 0;
  Color baseTint{1, 1, 1};
  float baseTintStrength = 0.5f;
  int baseTintOn = 0;
  float baseMult = 1.0f, baseGamma = 1.0f;
  int spotsOn = 0;
  float spotsMult = 1.0f;
  int spotsMode = 0;
  float uOffset = 0.0f, uTiling = 1.0f;
  int uTilingOn = 0;
  float vOffset = 0.0f, vTiling = 1.0f;
  int vTilingOn = 0;
  float spotsOradius = 0.5f, spotsIradius = 0.4f, spotsExp = 1.0f;
  Color spotsTint{1, 1, 1};
  float spotsTintStrength = 0.5f;
  int spotsTintOn = 0;
  SoftboxGradient vertical, horizontal, radial, frame;
  Color frameTint{1, 1, 1};
  float frameTintStrength = 0.5f;
  int frameTintOn = 0;
  PerlinNoise noiseTables;
  NoiseParams frameNoiseParams{1};
  float noiseAmount = 0.0f, noiseSize = 1.0f, noisePhase = 0.0f;
  int noiseFractal = 0, noiseLevels = 3;

private:
  int levelsUsed = 3;
  bool mapsOn = true;
};

}  // namespace TUtils
