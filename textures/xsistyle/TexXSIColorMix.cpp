/*
 * Scales, inverts or greys one input colour; the per-sample colour and the bounds both go through
 * mixed(), so a change to the rule there reaches both.
 */
#include "textures/xsistyle/TexXSIColorMix.h"

#include "textures/framework/ColorBounds.h"

#include <algorithm>

namespace TUtils {

void TexXSIColorMix::declareParams(ParamBlock<TexXSIColorMix> p) {
  using T = TexXSIColorMix;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("xsi_color", "Color or Texture").bind(&T::xsiColor);
  p.Float("xsi_scale", 1.0f, "Scale color parameter").bind(&T::xsiScale);
  p.Bool("use_alpha", false, "Use alpha of the texture as return greyscale value").bind(&T::useAlpha);
  p.Bool("xsi_invert", false, "Invert").bind(&T::xsiInvert);
  p.Bool("fix_alpha_to_1", false, "Make result alpha 1").bind(&T::fixAlphaTo1);
}

AColor TexXSIColorMix::mixed(const AColor& c) const {
  const float s = xsiScale;
  // The alpha is tested first, so inversion has no effect beside it. The inverted value is floored
  // at 0 before the scale: x = 1.5 gives 0, and x = 0.25 at scale 2 gives 1.5.
  auto channel = [&](float x) { return (useAlpha ? c.alpha : xsiInvert ? std::max(0.0f, 1 - x) : x) * s; };
  return AColor(channel(c.color.r), channel(c.color.g), channel(c.color.b), fixAlphaTo1 ? 1 : s * c.alpha);
}

AColor TexXSIColorMix::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  if (!xsiColor) return AColor(0, 0, 0, 1);
  return mixed(xsiColor->getTexColor(rc));
}

void TexXSIColorMix::evalColorBounds(AColor& lo, AColor& hi) {
  if (!xsiColor) {
    lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1);
    return;
  }
  AColor l, h;
  xsiColor->getTexColorBounds(l, h);
  // Inversion or a negative scale can turn the input's lower bound into the larger result, so the
  // range starts as one point and is widened by the other.
  lo = hi = mixed(l);
  const AColor b = mixed(h);
  widenColorBounds(lo, hi, b, b);
}

}  // namespace TUtils
