// TexNoiseMaya: Maya's noise texture. A mapped texture whose uvw gives a
// noise value a of one of four types (Perlin, Billow, Wave, Wispy) in two
// or three dimensions, and whose colour blends color1 (a = 0) into color2
// (a = 1), each optionally laid over by a texture with a multiplier. a is
// clipped at 1 only, so below 0 the colour goes past color1. The bump is
// the colour's by differences (2D or 3D as the noise).
//
// Each frameBegin picks the noise object of noise_type and copies the
// settings into it; depth_max is capped (with one warning) where a further
// octave's frequency multiplier no longer changes in float, and never
// beyond what a doubling frequency can take. time and dimensions are read
// at every evaluation.
//
// Threads: colorAt, colorBoundsAt and bumpAt run on every render thread at
// once, reading the frame's settings; the only write is to the calling
// thread's context (its ray weight, scaled around a colour texture's
// evaluation and restored).
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"
#include "textures/mayastyle/MayaBillowTexture.h"
#include "textures/mayastyle/MayaCosineTexture.h"
#include "textures/mayastyle/MayaPerlinTexture.h"

namespace TUtils {

class TexNoiseMaya : public MappedTexture {
public:
  // noise_type values.
  static constexpr int noisePerlin = 0;
  static constexpr int noiseBillow = 1;
  static constexpr int noiseWave = 2;
  static constexpr int noiseWispy = 3;
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;

  explicit TexNoiseMaya(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static void declareParams(ParamBlock<TexNoiseMaya> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;
  // The library's mapped textures describe nothing to the real-time renderer.
  int writeRTSource(const char*, const char*, const char*, ShaderSource&, OCLData*) override { return 0; }

  // The most octaves worth summing for the frequency ratio `fr` (> 0).
  static int octaveCap(float fr);

  Color color1{0, 0, 0}, color2{1, 1, 1};
  TextureInterface* color1Tex = nullptr;
  TextureInterface* color2Tex = nullptr;
  float color1TexMult = 1, color2TexMult = 1;
  int dimensions = 3;
  float amplitude = 1, ratio = 0.707f;
  TextureFloatInterface* threshold = nullptr;
  int depthMax = 3;
  float frequency = 8, frequencyRatio = 2;
  int inflection = 0;
  float time = 0;
  int noiseType = noiseBillow;
  float density = 1, spottyness = 0.1f, sizeRand = 0, randomness = 1;
  int falloff = MayaBillowTexture::falloffFast;
  int numWaves = 5;
  TextureFloatInterface* implode = nullptr;
  TextureInterface* implodeCenter = nullptr;
  TextureInterface* scale = nullptr;
  TextureInterface* origin = nullptr;

  MayaPerlinTexture perlin;
  MayaBillowTexture billow;
  MayaCosineTexture cosine;
  MayaVolumeTexture* active = nullptr;  // null for a noise_type outside 0..3
};

}  // namespace TUtils
