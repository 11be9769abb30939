/*
 * Turns a colour or a scalar input into a colour whose alpha comes from the parameter. evalColor
 * and evalColorBounds test the inputs in the same order, and must keep doing so for the bounds to
 * describe the value returned.
 */
#include "textures/xsistyle/TexXSIScalar2Color.h"

namespace TUtils {

void TexXSIScalar2Color::declareParams(ParamBlock<TexXSIScalar2Color> p) {
  using T = TexXSIScalar2Color;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("clr_txt", "Scalar2Color will be calculated on the base of a color or float texture").bind(&T::clrTxt);
  p.TextureFloat("float_txt", "Specifies the input scalar value (value between 0 and 1) to be copied to RGB channels")
      .bind(&T::floatTxt);
  p.Float("alpha", 1.0f, "Specifies the input scalar value to be copied to the alpha channel of the output")
      .bind(&T::alpha);
}

AColor TexXSIScalar2Color::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  if (clrTxt) {
    AColor c = clrTxt->getTexColor(rc);
    // The texture's own alpha is discarded: (0.2, 0.4, 0.6, 0.5) with the parameter at 1 gives
    // (0.2, 0.4, 0.6, 1).
    c.alpha = alpha;
    return c;
  }
  if (floatTxt) {
    const float v = floatTxt->getTexFloat(rc);
    return AColor(v, v, v, alpha);
  }
  return AColor(0, 0, 0, alpha);
}

void TexXSIScalar2Color::evalColorBounds(AColor& lo, AColor& hi) {
  if (clrTxt) {
    clrTxt->getTexColorBounds(lo, hi);
    lo.alpha = hi.alpha = alpha;
  } else if (floatTxt) {
    float l, h;
    floatTxt->getTexFloatBounds(l, h);
    lo = AColor(l, l, l, alpha), hi = AColor(h, h, h, alpha);
  } else {
    lo = hi = AColor(0, 0, 0, alpha);
  }
}

}  // namespace TUtils
