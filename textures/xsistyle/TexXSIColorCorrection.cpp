/*
 * Grades a colour in a fixed order: gamma and contrast on the separate RGB channels, then hue,
 * saturation and level in HLS. corrected holds the whole calculation and reads nothing but its
 * argument and the parameters, so evalColor and evalColorBounds share it.
 */
#include "textures/xsistyle/TexXSIColorCorrection.h"

#include "textures/framework/ColorBounds.h"
#include "textures/xsistyle/xsiHLS.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// The gamma's and the contrast slope's limits.
constexpr float smallestGamma = 0.001f, largestGamma = 20;
// Both ends are kept out of reach: a slope of 0 would divide by zero in 1 / h, and a slope of 1
// makes k = -1, where x = 0 gives 0 / 0.
constexpr float smallestSlope = 0.00001f, largestSlope = 0.99999f;
}  // namespace

void TexXSIColorCorrection::declareParams(ParamBlock<TexXSIColorCorrection> p) {
  using T = TexXSIColorCorrection;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("xsi_color", "Input texture").bind(&T::xsiColor);
  p.Float("gamma", 1.0f,
          "Used to compensate for non-linearity in displays. Often used as a general brightness control.")
      .bind(&T::gamma);
  p.Float("contrast", 0.5f,
          "Increases and decreases the contrast levels between light and dark colors. 0.5 = no change in contrast")
      .bind(&T::contrast);
  p.Float("hue", 0.0f,
          "Controls a 360 degrees hue shift through the HLS color space spectrum without modifying the intensity or "
          "saturation of the color")
      .bind(&T::hue);
  p.Float("saturation", 0.0f,
          "Adjusts the saturation, or amount of <pigment> in a color. A value of 1 results in no white and all color; "
          "a value of 0 results in no color, just white light")
      .bind(&T::saturation);
  p.Float("level", 0.0f, "Adjusts the level or luminance of a color. Similar to intensity or brightness")
      .bind(&T::level);
}

AColor TexXSIColorCorrection::corrected(const AColor& in) const {
  float c[3] = {in.color.r, in.color.g, in.color.b};
  const float G = gamma < smallestGamma ? smallestGamma : std::min(largestGamma, gamma);
  // The power is taken of the size and the sign put back, because pow of a negative base with a
  // fractional exponent is NaN. Gamma 2 turns 0.25 into 0.5 and -0.25 into -0.5.
  if (G != 1)
    for (float& x : c) x = x >= 0 ? std::pow(x, 1 / G) : -std::pow(-x, 1 / G);
  float h = 1 - contrast;
  h = h < smallestSlope ? smallestSlope : std::min(largestSlope, h);
  // At contrast 0.5 k is 0 and channels pass unchanged. At 0.75 h is 0.25 and k is 2, so 0.25
  // becomes 0.25 / 2 = 0.125 and 0.75 becomes -1.75 / -2 = 0.875, away from the middle.
  const float k = 1 / h - 2;
  for (float& x : c) {
    const float t = (1 - 2 * x) * k;
    x = x < 0.5f ? x / (t + 1) : (t - x) / (t - 1);
  }
  const xsihls::HLS hls = xsihls::rgbToHLS(c[0], c[1], c[2]);
  float H = hls.h + hue;
  // One turn at most is added or removed: 300 shifted by 100 gives 40, and exactly 360 is left
  // alone.
  if (H < 0) H += 360;
  if (H > 360) H -= 360;
  // Saturation and level are offsets, not factors, so 0 leaves a value within [0, 1] as it was and
  // a saturation of -1 gives grey.
  const float S = std::clamp(hls.s + saturation, 0.0f, 1.0f);
  const float L = std::clamp(hls.l + level, 0.0f, 1.0f);
  if (S == 0 || H == xsihls::undefinedHue) return AColor(L, L, L, in.alpha);
  const xsihls::RGB rgb = xsihls::hlsToRGB(H, L, S);
  return AColor(rgb.r, rgb.g, rgb.b, in.alpha);
}

AColor TexXSIColorCorrection::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  return corrected(xsiColor ? xsiColor->getTexColor(rc) : AColor(0, 0, 0, 1));
}

void TexXSIColorCorrection::evalColorBounds(AColor& lo, AColor& hi) {
  if (!xsiColor) {
    // The unit range suffices because lightness and saturation are clamped to [0, 1] before the
    // colour is rebuilt.
    lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1);
    return;
  }
  AColor l, h;
  xsiColor->getTexColorBounds(l, h);
  // The corrected ends may swap order in a channel, for example after a hue shift, so both bounds
  // start from one end and are widened by the other.
  lo = hi = corrected(l);
  const AColor b = corrected(h);
  widenColorBounds(lo, hi, b, b);
}

}  // namespace TUtils
