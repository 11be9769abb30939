// TexSwirl: the uv plane twisted around a centre by an angle that grows
// with the squared distance, octaves of noise summed over the twisted
// coordinates and the two colours mixed (and extrapolated, then clamped) by
// the sum. 2D-mapped; every generator uvw is accepted.
// Evaluation only reads; frameBegin sets the noise frequency.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexSwirl : public MappedTexture {
public:
  explicit TexSwirl(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexSwirl> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  // The footprint is not used.
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  // Twice the difference bump.
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  BlendColors colors;  // color1 (black when unbound), color2 (white)
  NoiseParams noise{1};
  float swirlIntensity = 2;    // "swirl_intensity"
  float colorContrast = 0.4f;  // "color_contrast"
  float swirlAmount = 1;       // "swirl_amount"
  float twist = 1;             // "twist"
  float centerX = -0.5f;       // "center_x"
  float centerY = -0.5f;       // "center_y"
  float randomSeed = 0;        // "random_seed"
  int constantDetail = 4;      // "constant_detail"
};

}  // namespace TUtils
