/*
 * Binds the `input` parameter to its member and passes range queries on to the texture there.
 */
#include "textures/mayastyle/FloatToTex.h"

namespace TUtils {

void FloatToTex::declareParams(ParamBlock<FloatToTex> p) { p.TextureFloat("input", 0.0f).bind(&FloatToTex::input); }

void FloatToTex::getTexFloatBounds(float& lo, float& hi) {
  lo = hi = 0;
  if (input) input->getTexFloatBounds(lo, hi);
}

}  // namespace TUtils
