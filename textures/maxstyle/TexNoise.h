// TexNoiseMax (class TexNoise): a two-colour blend whose amount is 3D
// gradient noise, regular, fractal or turbulent, moved through a fourth
// dimension by `phase` and cut by the `low` and `high` thresholds. Filtered
// look-ups cap the octaves by the uvw footprint, smooth the thresholds and
// fade towards the texture's mean value for footprints of many noise cells
// (turbulence fills the octaves it leaves out with their expected value).
// Its real-time part writes OpenCL: a "getNoise<id>" function over the noise
// tables it adds to the data block (TexNoiseRT.cpp).
//
// Threads: getBlend and getBlendGradient run on every render thread at once
// and only read; frameBegin, before shading, is the only writer (of the
// frame's size, mean value and, once per library load, meanAbsNoise).
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

#include <atomic>

namespace TUtils {

class TexNoise : public Blending_Texture {
public:
  static constexpr int typeRegular = 0;
  static constexpr int typeFractal = 1;
  static constexpr int typeTurbulence = 2;

  explicit TexNoise(TeskPluginDesc* desc) : Blending_Texture(desc, hasUse3dMapping) {}
  static void declareParams(ParamBlock<TexNoise> p);

  float getBlend(const Vector& uvw, const Vector& footprint, int forBump) override;
  // The forward differences, times the size.
  Vector getBlendGradient(const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  // Noise in four dimensions: the two 3D slices around `phase`, each moved
  // by its whole phase times (9, 17, 51), blended by the fraction.
  float phaseNoise(const Vector& p, float phase) const;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;
  // Makes sure `source` holds this texture's "getNoise<id>" function.
  void writeNoiseFunction(ShaderSource& source, OCLData& data);

  // Mean |phaseNoise| over 10000 pseudo-random points, shared by the whole
  // library; negative until the first frameBegin of any noise texture.
  static std::atomic<float> meanAbsNoise;

  NoiseParams blendNoise{1};  // frequency 1
  float size = 1;             // "size"
  float phase = 0;            // "phase"
  float low = 0;              // "low"
  float high = 1;             // "high"
  float iterations = 3;       // "iterations"
  int type = typeRegular;     // "type"
  float frameSize = 1;        // `size`, 0 taken as 1
  float averageValue = 0;     // mean unfiltered blend, set at frameBegin

private:
  void writeColorCode(const char* varName, const char* target, ShaderSource& source, OCLData& data);
  void writeBumpCode(const char* varName, ShaderSource& source, OCLData& data);
};

// The float copies of the shared noise tables: 256 permutation entries and
// 256 gradients as x, y, z (768 floats).
void makeNoiseTableFloats(float* perm, float* grad);
// The offsets of "noise_perm" and "noise_grad" in the float store of
// `data`; both arrays are added when either is missing.
struct NoiseTableOffsets {
  int perm = -1, grad = -1;
};
NoiseTableOffsets uploadNoiseTables(OCLData& data);

// The OpenCL statements that declare "noiseParams" and fill it from `params`.
void writeNoiseParamsSet(ShaderSource& source, const NoiseParams& params);

// The threshold ramp from lo to hi with its two corners smoothed over a
// width h either side (a hard ramp for h not above 0).
float smoothRamp(float x, float lo, float hi, float h);

}  // namespace TUtils
