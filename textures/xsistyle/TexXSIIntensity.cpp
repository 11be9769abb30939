/*
 * Reduces an input colour to a weighted grey, scaled by a factor, keeping the input's alpha.
 */
#include "textures/xsistyle/TexXSIIntensity.h"

namespace TUtils {

void TexXSIIntensity::declareParams(ParamBlock<TexXSIIntensity> p) {
  using T = TexXSIIntensity;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("xsi_color", "Color or Texture").bind(&T::xsiColor);
  p.Float("factor", 1.0f, "multiply factor").bind(&T::factor);
}

AColor TexXSIIntensity::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  if (!xsiColor) return AColor(0, 0, 0, 1);
  const AColor c = xsiColor->getTexColor(rc);
  // The weights add up to 1, so at factor 1 a grey input keeps its value; the result is not
  // clamped.
  const float x = (0.299f * c.color.r + 0.587f * c.color.g + 0.114f * c.color.b) * factor;
  return AColor(x, x, x, c.alpha);
}

}  // namespace TUtils
