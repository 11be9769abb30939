/*
 * Shifts the tones of a colour channel by channel, weighting each shift by how dark or light the
 * channel is. evalColor and evalColorBounds both go through balancedColor, which scales the
 * sliders, runs balanced on the three channels and may then restore the input's lightness through
 * HLS.
 */
#include "textures/xsistyle/TexXSIColorBalance.h"

#include "textures/framework/ColorBounds.h"
#include "textures/xsistyle/xsiHLS.h"

#include <algorithm>

namespace TUtils {

namespace {
constexpr float balanceScale = 255;
// Weight of a shift: 0.667 at x = 0.5, falling to 0.5 at 0 and 1.
float mid(float x) { return 0.6666667f * (1 - (x - 0.5f) * (x - 0.5f)); }
// Strong in the darks and weak in the lights: about 1.016 at x = 0 and 0.075 at x = 1. lowH is its
// mirror image.
float lowS(float x) { return 1.075f - 1 / (16 * (1 - x) + 1); }
float lowH(float x) { return 1.075f - 1 / (16 * x + 1); }
float unit(float x) { return std::clamp(x, 0.0f, 1.0f); }
}  // namespace

void TexXSIColorBalance::declareParams(ParamBlock<TexXSIColorBalance> p) {
  using T = TexXSIColorBalance;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("xsi_color", "Input texture").bind(&T::xsiColor);
  p.Float("shadows_red", 0.0f).bind(&T::shadowsRed);
  p.Float("shadows_green", 0.0f).bind(&T::shadowsGreen);
  p.Float("shadows_blue", 0.0f).bind(&T::shadowsBlue);
  p.Float("midtones_red", 0.0f).bind(&T::midtonesRed);
  p.Float("midtones_green", 0.0f).bind(&T::midtonesGreen);
  p.Float("midtones_blue", 0.0f).bind(&T::midtonesBlue);
  p.Float("highlights_red", 0.0f).bind(&T::highlightsRed);
  p.Float("highlights_green", 0.0f).bind(&T::highlightsGreen);
  p.Float("highlights_blue", 0.0f).bind(&T::highlightsBlue);
  p.Int("preserve_value", 0).bind(&T::preserveValue);
}

// Order matters, since each step takes its weight from the value the step before left. With x =
// 0.5 and s = m = 0.3, shadows give 0.5 + 0.3 * 0.667 = 0.7, and midtones add 0.3 * 0.64 to reach
// 0.892. The sign of s or h selects the weight curve.
float TexXSIColorBalance::balanced(float x, float s, float m, float h) {
  float v = unit(s > 0 ? x + s * mid(x) : x + s * lowS(x));
  v = unit(v + m * mid(v));
  return unit(h > 0 ? v + h * lowH(v) : v + h * mid(v));
}

AColor TexXSIColorBalance::balancedColor(const AColor& c) const {
  const float k = 1 / balanceScale;
  const float r = balanced(c.color.r, shadowsRed * k, midtonesRed * k, highlightsRed * k);
  const float g = balanced(c.color.g, shadowsGreen * k, midtonesGreen * k, highlightsGreen * k);
  const float b = balanced(c.color.b, shadowsBlue * k, midtonesBlue * k, highlightsBlue * k);
  if (!preserveValue) return AColor(r, g, b, c.alpha);
  // Taken from the input, not the balanced channels: (0.2, 0.6, 0.4) gives 0.4.
  const float L = 0.5f * (std::max({c.color.r, c.color.g, c.color.b}) + std::min({c.color.r, c.color.g, c.color.b}));
  const xsihls::HLS hls = xsihls::rgbToHLS(r, g, b);
  // A balanced grey has no hue to rebuild from, so lightness alone makes the colour.
  if (hls.s == 0 || hls.h == xsihls::undefinedHue) return AColor(L, L, L, c.alpha);
  const xsihls::RGB rgb = xsihls::hlsToRGB(hls.h, L, hls.s);
  return AColor(rgb.r, rgb.g, rgb.b, c.alpha);
}

AColor TexXSIColorBalance::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  return balancedColor(xsiColor ? xsiColor->getTexColor(rc) : AColor(0, 0, 0, 1));
}

void TexXSIColorBalance::evalColorBounds(AColor& lo, AColor& hi) {
  if (!xsiColor) {
    lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1);
    return;
  }
  AColor l, h;
  xsiColor->getTexColorBounds(l, h);
  // Both bounds start from one balanced end and are widened by the other, because with
  // preserve_value the two ends can change order within a channel.
  lo = hi = balancedColor(l);
  const AColor b = balancedColor(h);
  widenColorBounds(lo, hi, b, b);
}

}  // namespace TUtils
