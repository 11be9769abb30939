/*
 * Twists the uv plane, sums noise over the result and uses the sum to mix two colours. colorAt
 * does the whole evaluation with the noise record that frameBegin prepares; bumpAt has no formula
 * of its own and relies on the shared difference helper.
 */
#include "textures/maxstyle/TexSwirl.h"

#include "textures/maxstyle/BlendNoise.h"

#include <cmath>

namespace TUtils {

namespace {
constexpr float twoPi = 6.2831855f;
// fmax returns its other operand when one is NaN, so a NaN channel becomes 0.
float clamp01(float x) { return x > 1 ? 1.0f : std::fmax(x, 0.0f); }
}  // namespace

void TexSwirl::declareParams(ParamBlock<TexSwirl> p) {
  MappedTexture::addMappedTextureParams(p, 0);
  auto c = p.record(&TexSwirl::colors);
  c.Texture("color1", AColor(1, 1, 1, 1), "First color").bind(&BlendColors::color1);
  c.Texture("color2", AColor(0, 0, 0, 0), "Second color").bind(&BlendColors::color2);
  p.Float("swirl_intensity", 2.0f, "Swirl Intensity").bind(&TexSwirl::swirlIntensity);
  p.Float("color_contrast", 0.4f, "Color Contrast").bind(&TexSwirl::colorContrast);
  p.Float("swirl_amount", 1.0f, "Swirl Amount").bind(&TexSwirl::swirlAmount);
  p.Int("constant_detail", 4, "Constant Detail").bind(&TexSwirl::constantDetail);
  p.Float("center_x", -0.5f, "Center Position X").bind(&TexSwirl::centerX);
  p.Float("center_y", -0.5f, "Center Position Y").bind(&TexSwirl::centerY);
  p.Float("random_seed", 0.0f, "Random Seed").bind(&TexSwirl::randomSeed);
  p.Float("twist", 1.0f, "Twist").bind(&TexSwirl::twist);
}

void TexSwirl::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  noise.frequency = 1.0f;
}

AColor TexSwirl::colorAt(TeskContext& rc, const Vector& uvw) {
  // The centre is added, not subtracted, so the defaults of -0.5 put the middle of the twist at uv
  // (0.5, 0.5).
  const float u = uvw.x + centerX, v = uvw.y + centerY;
  // With twist 1, a point 0.5 from the centre has a squared distance of 0.25 and turns by a
  // quarter circle.
  const float theta = twoPi * twist * (u * u + v * v);
  const float c = std::cos(theta), s = std::sin(theta);
  const float ut = u * c + v * s, vt = v * c - u * s;
  Vector q(vt, ut, randomSeed);
  float sum = 0, weight = 1;
  for (int i = 0; float(i) < float(constantDetail); i++, q = q * 2.0f) {
    sum += weight * blendNoise(*this, noise, q);
    weight *= colorContrast;
  }
  // Not limited to 0..1: with the default settings a sum of 0.5 gives t = 1, pure color2, while a
  // negative sum goes beyond color1.
  const float t = swirlAmount * swirlIntensity * sum;
  const AColor c1 = colors.first(rc), c2 = colors.second(rc);
  return AColor(clamp01(c1.color.r * (1 - t) + c2.color.r * t), clamp01(c1.color.g * (1 - t) + c2.color.g * t),
                clamp01(c1.color.b * (1 - t) + c2.color.b * t), clamp01(c1.alpha * (1 - t) + c2.alpha * t));
}

void TexSwirl::colorBoundsAt(AColor& lo, AColor& hi) {
  // colorAt clamps each channel, so this range holds whatever the colours are.
  lo = AColor(0, 0, 0, 0);
  hi = AColor(1, 1, 1, 1);
}

Vector TexSwirl::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  return getBumpByDifferences2D(rc, uvw, footprint) * 2.0f;
}

}  // namespace TUtils
