/*
 * Subtracts the input from 1 and stops at 0, so 0.25 gives 0.75 and 1.5 gives 0; a null input
 * gives 0, not 1.
 */
#include "textures/xsistyle/TexXSIScalarInvert.h"

#include <algorithm>

namespace TUtils {

void TexXSIScalarInvert::declareParams(ParamBlock<TexXSIScalarInvert> p) {
  p.TextureFloat("input", "Specifies the input value to be inverted").bind(&TexXSIScalarInvert::input);
}

float TexXSIScalarInvert::getTexFloat(TeskContext& rc) {
  if (!input) return 0;
  return std::max(0.0f, 1 - input->getTexFloat(rc));
}

}  // namespace TUtils
