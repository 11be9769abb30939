/*
 * Joins the colour of one input with the float of another as alpha, a null input falling back to a
 * constant; the bump comes from a single input.
 */
#include "textures/mayastyle/TexColorAndAlpha.h"

namespace TUtils {

void TexColorAndAlpha::declareParams(ParamBlock<TexColorAndAlpha> p) {
  p.Texture("color_input").bind(&TexColorAndAlpha::colorInput);
  p.TextureFloat("alpha_input").bind(&TexColorAndAlpha::alphaInput);
}

AColor TexColorAndAlpha::getTexColor(TeskContext& rc) {
  const Color c = colorInput ? colorInput->getTexColor(rc).color : Color(0, 0, 0);
  return AColor(c, alphaInput ? alphaInput->getTexFloat(rc) : 1.0f);
}

void TexColorAndAlpha::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = hi = AColor(0, 0, 0, 1);
  if (colorInput) colorInput->getTexColorBounds(lo, hi);
  // Drops the alpha range the colour input may have written, since getTexColor ignores that alpha
  // too.
  lo.alpha = hi.alpha = 1;
  if (alphaInput) alphaInput->getTexFloatBounds(lo.alpha, hi.alpha);
}

Vector TexColorAndAlpha::getTexBump(TeskContext& rc) {
  // The two bumps are not summed: the alpha input's counts only when no colour is connected.
  if (colorInput) return colorInput->getTexBump(rc);
  if (alphaInput) return alphaInput->getTexBump(rc);
  return Vector(0, 0, 0);
}

}  // namespace TUtils
