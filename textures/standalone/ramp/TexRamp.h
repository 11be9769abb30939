// TexRamp: a 2D gradient of keys (a position and a colour each, either may
// be a texture) along a ramp parameter of the uv point, by one of nine ramp
// types and seven interpolations; the uv can be distorted by Perlin noise
// and sine waves before the look-up, the colour varied in hue, saturation
// and value by Perlin noise after it.
//
// The keys are read from `colors` and `positions` at frameBegin (the
// shorter list sets their number, said once per frame when they differ)
// and sorted by position; when a position is a texture the keys are copied,
// evaluated and sorted at each point into a buffer of the calling thread's,
// made at frameBegin. The bounds fold every key's colour (a stored colour
// is its own bound). A plain number that is not finite takes its default,
// said once per frame.
// Owns its keys and buffers. Threads: the look-ups run on every render
// thread at once; each writes only its own thread's buffer.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

#include <vector>

namespace TUtils {

struct RampKey {
  TextureFloatInterface* positionTex = nullptr;
  float position = 0;
  TextureInterface* colorTex = nullptr;
  AColor color;
};

class TexRamp : public MappedTexture {
public:
  explicit TexRamp(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = 0;
  static void declareParams(ParamBlock<TexRamp> p);

  // type values.
  enum RampType { rampV, rampU, rampDiagonal, rampRadial, rampCircular, rampBox, rampUV, rampFourCorner, rampTartan };
  // interpolation values.
  enum Interpolation { interpNone, interpLinear, interpExpUp, interpExpDown, interpSmooth, interpBump, interpSpike };

  // Sorts by position; a later key takes a slot only when it lies more than
  // 1e-6 below the one found so far.
  static void sortKeys(std::vector<RampKey>& keys);
  // The look-up along one ramp parameter of type `rampType` at (u, v).
  AColor interpolateKeys(double u, double v, TeskContext& rc, int rampType, const std::vector<RampKey>& keys) const;
  AColor rampColor(TeskContext& rc, double u, double v);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences2D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  int type = rampV;
  int interpolation = interpLinear;
  float uWave = 0, vWave = 0;
  float noiseAmount = 0, noiseFrequency = 0.5f;
  float hueAmount = 0, hueFrequency = 0.5f;
  float saturationAmount = 0, saturationFrequency = 0.5f;
  float valueAmount = 0, valueFrequency = 0.5f;

private:
  void readKeys(TeskRenderer* renderer);
  AColor colorNoise(const AColor& c, float u, float v) const;
  double noiseAt(float u, float v, float f) const;

  std::vector<RampKey> keys;
  std::vector<std::vector<RampKey>> threadKeys;  // one buffer per render thread
  NoiseParams rampNoise{1};
  bool colorNoiseOn = false;
  bool texturedPositions = false;
  // The working noise values of the frame.
  float distortion = 0, distortionFrequency = 0;
  float hueA = 0, hueF = 0, satA = 0, satF = 0, valA = 0, valF = 0;
  // The plain numbers, checked at frameBegin: one that is not finite takes
  // its default, said once per frame.
  FiniteInput uWaveIn{"u_wave", 0}, vWaveIn{"v_wave", 0};
  FiniteInput noiseAmountIn{"noise_amount", 0}, noiseFrequencyIn{"noise_frequency", 0.5f};
  FiniteInput hueAmountIn{"hue_noise_amount", 0}, hueFrequencyIn{"hue_noise_frequency", 0.5f};
  FiniteInput saturationAmountIn{"saturation_noise_amount", 0};
  FiniteInput saturationFrequencyIn{"saturation_noise_frequency", 0.5f};
  FiniteInput valueAmountIn{"value_noise_amount", 0}, valueFrequencyIn{"value_noise_frequency", 0.5f};
};

}  // namespace TUtils
