/*
 * Reduces a colour to one float by a weighted sum and carries the input's colour range through the
 * same sum.
 */
#include "textures/mayastyle/TexLuminance.h"

#include "platform/core/TeskParameterList.h"

namespace TUtils {

namespace {
// The weights add up to 1, so a grey keeps its value; (1, 0.5, 0) gives 0.3 + 0.295 = 0.595. Alpha
// plays no part.
float luminance(const AColor& c) { return 0.3f * c.color.r + 0.59f * c.color.g + 0.11f * c.color.b; }
}  // namespace

TexLuminance::TexLuminance(TeskPluginDesc* desc) : TeskTextureFloat(desc) {
  if (paramList) paramList->setOutputParamCache("luminance", static_cast<TextureFloatInterface*>(this));
}

void TexLuminance::declareParams(ParamBlock<TexLuminance> p) {
  p.Texture("input").bind(&TexLuminance::input);
  p.OutputTextureFloat("luminance");
}

float TexLuminance::getTexFloat(TeskContext& rc) { return input ? luminance(input->getTexColor(rc)) : 0.0f; }

void TexLuminance::getTexFloatBounds(float& lo, float& hi) {
  // Matches the 0 that getTexFloat returns without an input.
  lo = hi = 0;
  if (!input) return;
  // The weights are positive, so the luminance grows with every channel.
  AColor l, h;
  input->getTexColorBounds(l, h);
  lo = luminance(l);
  hi = luminance(h);
}

}  // namespace TUtils
