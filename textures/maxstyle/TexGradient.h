// TexGradient: the three-colour gradient, color3 at position 0 through
// color2 at `middle` to color1 at 1, along v (type 0) or the distance from
// the uv centre (any other type), optionally moved by Perlin noise cut by
// two thresholds. 2D-mapped; every generator uvw is accepted.
// Its real-time part writes OpenCL only (TexGradientRT.cpp): three
// functions per texture ("gradientNoise<id>", "getFunc<id>", "getColor<id>")
// written once per source, and the colour or bump code that calls them.
//
// Threads: the evaluations run on every render thread at once and only
// read; frameBegin, before shading, is the only writer of the frame values.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

#include <string>

namespace TUtils {

class TexGradient : public MappedTexture {
public:
  static constexpr int noiseRegular = 0;
  static constexpr int noiseFractal = 1;
  static constexpr int noiseTurbulence = 2;

  explicit TexGradient(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexGradient> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  // The footprint is not used.
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  // 100 times the difference bump; with `has_textures` the colours' bumps
  // interpolated and the difference bump scaled by their intensity step.
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  // The position along the gradient: clamped to [0, 1] only with noise.
  float gradientPosition(const Vector& uvw) const;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;
  void writeNoiseFunction(ShaderSource& source, int permOffset, int gradOffset);
  void writePositionFunction(ShaderSource& source);
  void writeColorFunction(ShaderSource& source);

  NoiseParams gradNoise{1};  // frequency 1
  float middle = 0.5f;       // "middle"
  TextureInterface* color1 = nullptr;  // position 1
  TextureInterface* color2 = nullptr;  // position `middle`
  TextureInterface* color3 = nullptr;  // position 0
  int type = 0;              // "type": 0 linear, other radial
  float noiseAmount = 0;     // "noise_amount"
  float noiseSize = 1;       // "noise_size"
  int noiseType = noiseRegular;  // "noise_type"
  float noiseIterations = 4;     // "noise_iterations"
  float noisePhase = 0;          // "noise_phase"
  float noiseLow = 0;            // "noise_low"
  float noiseHigh = 1;           // "noise_high"
  float noiseSmooth = 0;         // "noise_smooth"
  int hasTextures = 0;           // "has_textures"

  // Set at frameBegin: the thresholds in order, the noise scale
  // (20 / noise_size, 0 for a size of 0) and the smoothing width.
  float frameLow = 0, frameHigh = 1, frameScale = 20, frameSmoothWidth = 0;

private:
  float noiseValue(const Vector& p) const;
  void writeColorCode(const char* var, ShaderSource& source, OCLData& data);
  void writeBumpCode(const char* var, ShaderSource& source, OCLData& data);
  // The functions, each added when the source lacks it.
  void writeFunctions(ShaderSource& source, OCLData& data);
  // The colours' OpenCL into three fresh sources (output "color").
  void writeColorSources(ShaderSource subs[3], const std::string names[3], OCLData& data);
};

}  // namespace TUtils
