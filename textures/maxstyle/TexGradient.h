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
#include "textures/maxstyle/DistortionNoise.h"

#include <string>

namespace TUtils {

class TexGradient : public MappedTexture {
public:
  static constexpr int noiseRegular = DistortionNoise::regular;
  static constexpr int noiseFractal = DistortionNoise::fractal;
  static constexpr int noiseTurbulence = DistortionNoise::turbulence;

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

  float middle = 0.5f;       // "middle"
  TextureInterface* color1 = nullptr;  // position 1
  TextureInterface* color2 = nullptr;  // position `middle`
  TextureInterface* color3 = nullptr;  // position 0
  int type = 0;              // "type": 0 linear, other radial
  // "noise_amount", "noise_size", "noise_type", "noise_iterations",
  // "noise_phase", "noise_low", "noise_high", "noise_smooth".
  DistortionNoise noise;
  int hasTextures = 0;           // "has_textures"


private:
  void writeColorCode(const char* var, ShaderSource& source, OCLData& data);
  void writeBumpCode(const char* var, ShaderSource& source, OCLData& data);
  // The functions, each added when the source lacks it.
  void writeFunctions(ShaderSource& source, OCLData& data);
  // The colours' OpenCL into three fresh sources (output "color").
  void writeColorSources(ShaderSource subs[3], const std::string names[3], OCLData& data);
};

}  // namespace TUtils
