/*
 * Spreads a colour input's alpha, times an intensity, over all four channels, and derives the
 * matching bounds in the same two steps.
 */
#include "textures/xsistyle/texXSIColor2Alpha.h"

#include "textures/framework/TextureInputs.h"

namespace TUtils {

void texXSIColor2Alpha::declareParams(ParamBlock<texXSIColor2Alpha> p) {
  using T = texXSIColor2Alpha;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("clr_txt", "Scalar2Alpha will be calculated on the base of a color texture").bind(&T::clrTxt);
  p.TextureFloat("intensity_txt", "The intensity to output").bind(&T::intensityTxt);
}

AColor texXSIColor2Alpha::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  const float a = clrTxt ? clrTxt->getTexColor(rc).alpha : 0.0f;
  const float c = floatOr(intensityTxt, rc, 1);
  // Without a colour the intensity goes to alpha alone, over black.
  if (!clrTxt) return AColor(0, 0, 0, c);
  const float v = a * c;
  return AColor(v, v, v, v);
}

void texXSIColor2Alpha::evalColorBounds(AColor& lo, AColor& hi) {
  if (clrTxt) {
    AColor l, h;
    clrTxt->getTexColorBounds(l, h);
    // Keeps the upper limit from falling below the lower: alphas of 0.8 and 0.2 give 0.8 for both.
    const float a = l.alpha, b = h.alpha > l.alpha ? h.alpha : l.alpha;
    lo = AColor(a, a, a, a), hi = AColor(b, b, b, b);
  } else {
    // Alpha 1 lets the scaling below turn the intensity's own limits into the alpha limits.
    lo = hi = AColor(0, 0, 0, 1);
  }
  if (intensityTxt) {
    float l, h;
    intensityTxt->getTexFloatBounds(l, h);
    lo = AColor(lo.color.r * l, lo.color.g * l, lo.color.b * l, lo.alpha * l);
    hi = AColor(hi.color.r * h, hi.color.g * h, hi.color.b * h, hi.alpha * h);
  }
}

}  // namespace TUtils
