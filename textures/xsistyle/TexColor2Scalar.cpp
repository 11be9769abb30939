/*
 * Averages a colour's channels with equal weights rather than by luminance, so pure green and pure
 * blue give the same number.
 */
#include "textures/xsistyle/TexColor2Scalar.h"

#include "textures/framework/TextureInputs.h"

namespace TUtils {

void TexColor2Scalar::declareParams(ParamBlock<TexColor2Scalar> p) {
  using T = TexColor2Scalar;
  p.Texture("clr_txt", "Color texture, which intensity will be used").bind(&T::clrTxt);
  p.TextureFloat("mult", "intensity multiplier").bind(&T::mult);
  p.Int("use_alpha", 0, "add alpha in the average calculation").bind(&T::useAlpha);
}

float TexColor2Scalar::getTexFloat(TeskContext& rc) {
  const float m = floatOr(mult, rc, 1);
  if (!clrTxt) return 0;
  const AColor c = clrTxt->getTexColor(rc);
  // Opaque red (1, 0, 0, 1) gives (1 + 0 + 0 + 1) * 0.25 = 0.5 here, and 1/3 without alpha.
  if (useAlpha) return m * (c.color.r + c.color.g + c.color.b + c.alpha) * 0.25f;
  return m * (c.color.r + c.color.g + c.color.b) / 3;
}

}  // namespace TUtils
