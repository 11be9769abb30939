/*
 * Scales a float texture by a constant factor and carries its value range through the same
 * multiplication.
 */
#include "textures/mayastyle/TexMayaConversion.h"

#include "platform/core/TeskParameterList.h"

#include <algorithm>

namespace TUtils {

TexMayaConversion::TexMayaConversion(TeskPluginDesc* desc) : TeskTextureFloat(desc) {
  // The cast picks out the TextureFloatInterface base, the part registered under the output's
  // name.
  if (paramList) paramList->setOutputParamCache("output", static_cast<TextureFloatInterface*>(this));
}

void TexMayaConversion::declareParams(ParamBlock<TexMayaConversion> p) {
  p.TextureFloat("input").bind(&TexMayaConversion::input);
  p.Float("conversion_factor", 1.0f).bind(&TexMayaConversion::conversionFactor);
  p.OutputTextureFloat("output");
}

float TexMayaConversion::getTexFloat(TeskContext& rc) {
  return input ? input->getTexFloat(rc) * conversionFactor : 0.0f;
}

void TexMayaConversion::getTexFloatBounds(float& lo, float& hi) {
  lo = hi = 0;
  if (!input) return;
  float l, h;
  input->getTexFloatBounds(l, h);
  // A negative factor turns the range round.
  const float a = l * conversionFactor, b = h * conversionFactor;
  // An input range of 1 to 3 with factor -2 gives a = -2 and b = -6, so lo is -6 and hi is -2.
  lo = std::min(a, b);
  hi = std::max(a, b);
}

}  // namespace TUtils
