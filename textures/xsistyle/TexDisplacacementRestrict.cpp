/*
 * Caps a scalar from above and caps its bounds in the same way; there is no lower limit, so
 * negative values pass.
 */
#include "textures/xsistyle/TexDisplacacementRestrict.h"

#include "textures/framework/TextureInputs.h"

#include <algorithm>

namespace TUtils {

void TexDisplacacementRestrict::declareParams(ParamBlock<TexDisplacacementRestrict> p) {
  using T = TexDisplacacementRestrict;
  p.TextureFloat("input_tex", "Input Float Texture").bind(&T::inputTex);
  p.Float("max_displacement", noClip,
          "Specifies the maximum displacement value.  If an input value is higher than the Max Displacement value, it "
          "will be clipped")
      .bind(&T::maxDisplacement);
}

float TexDisplacacementRestrict::getTexFloat(TeskContext& rc) {
  const float v = floatOr(inputTex, rc, 0);
  // Only exactly -1 turns the cap off; -0.5 or -2 still clips.
  return v > maxDisplacement && maxDisplacement != noClip ? maxDisplacement : v;
}

void TexDisplacacementRestrict::getTexFloatBounds(float& lo, float& hi) {
  lo = 0, hi = 2;
  if (inputTex) inputTex->getTexFloatBounds(lo, hi);
  // Both ends need the cap: -0.5 over 0 to 2 gives -0.5 at both ends.
  if (maxDisplacement != noClip) lo = std::min(maxDisplacement, lo), hi = std::min(maxDisplacement, hi);
}

}  // namespace TUtils
