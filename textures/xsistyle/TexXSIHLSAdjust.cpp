/*
 * Shifts hue, lightness and saturation by a master amount plus the amount of the hue sector the
 * input colour falls in. frameBegin gathers the eighteen sector parameters into arrays indexed by
 * sector and turns percent into fractions; it must run before adjusted(), which reads only those
 * working values and the master hue. Colours and bounds both pass through adjusted().
 */
#include "textures/xsistyle/TexXSIHLSAdjust.h"

#include "textures/framework/ColorBounds.h"
#include "textures/xsistyle/xsiHLS.h"

#include <cmath>

namespace TUtils {

namespace {
constexpr float hundredPercent = 100;
}  // namespace

void TexXSIHLSAdjust::declareParams(ParamBlock<TexXSIHLSAdjust> p) {
  using T = TexXSIHLSAdjust;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("xsi_color", "Input texture").bind(&T::xsiColor);
  p.Float("master_h", 0.0f, "master hue").bind(&T::masterH);
  p.Float("master_l", 0.0f, "master lightness").bind(&T::masterL);
  p.Float("master_s", 0.0f, "master saturation").bind(&T::masterS);
  p.Float("red_h", 0.0f, "red hue").bind(&T::redH);
  p.Float("red_l", 0.0f, "red lightness").bind(&T::redL);
  p.Float("red_s", 0.0f, "red saturation").bind(&T::redS);
  p.Float("green_h", 0.0f, "green hue").bind(&T::greenH);
  p.Float("green_l", 0.0f, "green lightness").bind(&T::greenL);
  p.Float("green_s", 0.0f, "green saturation").bind(&T::greenS);
  p.Float("blue_h", 0.0f, "blue hue").bind(&T::blueH);
  p.Float("blue_l", 0.0f, "blue lightness").bind(&T::blueL);
  p.Float("blue_s", 0.0f, "blue saturation").bind(&T::blueS);
  p.Float("cyan_h", 0.0f, "cyan hue").bind(&T::cyanH);
  p.Float("cyan_l", 0.0f, "cyan lightness").bind(&T::cyanL);
  p.Float("cyan_s", 0.0f, "cyan saturation").bind(&T::cyanS);
  p.Float("yellow_h", 0.0f, "yellow hue").bind(&T::yellowH);
  p.Float("yellow_l", 0.0f, "yellow lightness").bind(&T::yellowL);
  p.Float("yellow_s", 0.0f, "yellow saturation").bind(&T::yellowS);
  p.Float("magenta_h", 0.0f, "magenta hue").bind(&T::magentaH);
  p.Float("magenta_l", 0.0f, "magenta lightness").bind(&T::magentaL);
  p.Float("magenta_s", 0.0f, "magenta saturation").bind(&T::magentaS);
}

void TexXSIHLSAdjust::frameBegin(TeskRenderer* renderer) {
  CommonTexture::frameBegin(renderer);
  // The order must match the numbers sectorOf returns, which differs from the order in which the
  // parameters are declared.
  const float h[sectorCount] = {redH, yellowH, greenH, cyanH, blueH, magentaH};
  const float l[sectorCount] = {redL, yellowL, greenL, cyanL, blueL, magentaL};
  const float s[sectorCount] = {redS, yellowS, greenS, cyanS, blueS, magentaS};
  for (int k = 0; k < sectorCount; k++) {
    hueShift[k] = h[k];
    lightShift[k] = l[k] / hundredPercent;
    satShift[k] = s[k] / hundredPercent;
  }
  masterLight = masterL / hundredPercent;
  masterSat = masterS / hundredPercent;
}

AColor TexXSIHLSAdjust::adjusted(const AColor& c) const {
  const xsihls::HLS hls = xsihls::rgbToHLS(c.color.r, c.color.g, c.color.b);
  // The sector comes from the hue before any shift, so the master hue does not change which
  // sector's values apply.
  const int i = sectorOf(hls.h);
  const float y = (hls.h + masterH + hueShift[i]) / 360;
  // Keeping the fraction of a turn wraps any number of turns either way: 350 + 20 degrees gives
  // 10, and 10 - 20 gives 350.
  const float H = (y - std::floor(y)) * 360;
  // The half lets master and sector reach the end together: at 100 percent each, t is 1 and the
  // result white. At 50 each, t is 0.5 and a lightness of 0.4 becomes 0.7; at -50 each it becomes
  // 0.2.
  const float t = 0.5f * (masterLight + lightShift[i]);
  const float L = t < 0 ? hls.l * (1 + t) : hls.l + (1 - hls.l) * t;
  // Saturation is scaled, not added to, so a grey stays grey whatever the shifts.
  const float S = hls.s * (1 + masterSat + satShift[i]);
  // Without saturation the hue has no meaning, so the grey is built from the lightness alone.
  if (S == 0) return AColor(L, L, L, c.alpha);
  const xsihls::RGB rgb = xsihls::hlsToRGB(H, L, S);
  return AColor(rgb.r, rgb.g, rgb.b, c.alpha);
}

AColor TexXSIHLSAdjust::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  return adjusted(xsiColor ? xsiColor->getTexColor(rc) : AColor(0, 0, 0, 1));
}

void TexXSIHLSAdjust::evalColorBounds(AColor& lo, AColor& hi) {
  if (!xsiColor) {
    lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1);
    return;
  }
  AColor l, h;
  xsiColor->getTexColorBounds(l, h);
  // Hue and lightness shifts can reverse the order of the two ends, so the range is built from one
  // and widened by the other.
  lo = hi = adjusted(l);
  const AColor b = adjusted(h);
  widenColorBounds(lo, hi, b, b);
}

}  // namespace TUtils
