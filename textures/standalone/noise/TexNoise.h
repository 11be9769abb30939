// TexNoise: two colours (each optionally textured, over a multiplier)
// blended by a fractal gradient noise of the shared Perlin tables at the
// mapped point. Before the noise the point may be imploded towards a
// centre, divided by a scale and shifted by an origin (each a texture);
// `time` is a third (2D noise) or fourth (3D noise) dimension, sampled over
// the motion-blur interval at frameBegin so that shading only interpolates
// two samples at the ray's time. The old mapping of the noise to the blend
// weight is chosen once for the process when the library loads: the
// environment variable TESK_OLD_NOISE equal to exactly "1".
//
// Values the formulas leave open are fixed here: `octaves` below 1 gives a
// noise of 0; a scale component of 0 divides by 1e-6; a point exactly at
// the implode centre stays there. A plain number that is not finite takes
// its default, said once per frame.
// Owns its time samples (frameBegin to frameEnd). Threads: the look-ups
// run on every render thread at once and only read what frameBegin wrote.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

#include <vector>

namespace TUtils {

// The process's noise mapping: true when TESK_OLD_NOISE was "1" at load.
bool oldNoiseMode();
// What a TESK_OLD_NOISE value (null: unset) selects.
bool oldNoiseSelectedBy(const char* value);

class TexNoise : public MappedTexture {
public:
  explicit TexNoise(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;
  static void declareParams(ParamBlock<TexNoise> p);

  // noiseType values (3 draws as 1).
  static constexpr int typePlain = 0, typePerlin = 1, typeInflected = 2, typeMarble = 3;

  // The fractal F at (x, y, z) over the tables `perlin`, with octave
  // weight `weight` (1 old, 0.5 current).
  double fractal(const PerlinNoise& perlin, double x, double y, double z, double weight) const;
  // The blend weight N at the (placed) point p and time t, steps after the
  // coordinate changes: the noise, old mapping, clamp, offset to 0..1.
  float blendWeight(const PerlinNoise& perlin, const Vector& p, float t, bool old) const;

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // The time at the ray time fraction tau (0..1 over the interval).
  float timeAt(double tau) const;

  NoiseParams noise{1};  // persistence .. inflection, in the record's order
  Color color1{0, 0, 0}, color2{1, 1, 1};
  TextureInterface* color1Tex = nullptr;
  TextureInterface* color2Tex = nullptr;
  float color1TexMult = 1, color2TexMult = 1;
  int clamp = 1;
  int dimensions = 3;
  float time = 0;
  std::vector<float> timeSamples;  // empty: `time` is constant
  TextureFloatInterface* threshold = nullptr;
  TextureFloatInterface* implode = nullptr;
  TextureInterface* scale = nullptr;
  TextureInterface* origin = nullptr;
  TextureInterface* implodeCenter = nullptr;

private:
  // The plain numbers, checked at frameBegin: one that is not finite takes
  // its default, said once per frame.
  FiniteInput persistenceIn{"persistence", 1}, amplitudeRatioIn{"amplitude_ratio", 1};
  FiniteInput frequencyRatioIn{"frequency_ratio", 2}, frequency1In{"frequency1", 1}, amplitude1In{"amplitude1", 1};
  FiniteInput frequencyMultIn{"frequency_mult", 1}, amplitudeMultIn{"amplitude_mult", 1};
  FiniteInput color1MultIn{"color1_tex_mult", 1}, color2MultIn{"color2_tex_mult", 1}, timeIn{"time", 0};
};

}  // namespace TUtils
