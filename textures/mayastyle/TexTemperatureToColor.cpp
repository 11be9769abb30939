/*
 * Turns a texture's colour into a black-body colour by way of a single temperature. Point
 * evaluation and the bounds share one helper, so the scaling, the lower limit and the
 * normalisation are the same for both.
 */
#include "textures/mayastyle/TexTemperatureToColor.h"

#include "platform/core/TeskParameterList.h"
#include "shading/brdflib/Spectral.h"

#include <algorithm>

namespace TUtils {

namespace {

const AColor opaqueBlack(0, 0, 0, 1);
// The coolest temperature the node shows, kelvin.
constexpr float minTemperature = 1000.0f;

// The black-body colour of the temperature that `c` codes, brightest channel 1.
AColor temperatureColor(const AColor& c, float scale) {
  // A grey input of 0.65 with a scale of 10000 gives 6500 K; with the default scale of 1 the
  // channel mean is itself in kelvin.
  float t = (c.color.r + c.color.g + c.color.b) / 3.0f * scale;
  // Written so that NaN also becomes the minimum.
  if (!(t >= minTemperature)) t = minTemperature;
  const Color bb = blackBodyColor(t);
  const float m = std::max(std::max(bb.r, bb.g), bb.b);
  // Dividing by the largest channel drops the brightness and keeps the hue; a negative channel is
  // cut to 0, so (2, 1, -0.5) becomes (1, 0.5, 0).
  return AColor(std::max(0.0f, bb.r / m), std::max(0.0f, bb.g / m), std::max(0.0f, bb.b / m), c.alpha);
}

}  // namespace

TexTemperatureToColor::TexTemperatureToColor(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexTemperatureToColor::declareParams(ParamBlock<TexTemperatureToColor> p) {
  p.Texture("input").bind(&TexTemperatureToColor::input);
  p.Float("temperature", 1.0f).count(1).bind(&TexTemperatureToColor::temperature);
  p.OutputTexture("color");
}

AColor TexTemperatureToColor::getTexColor(TeskContext& rc) {
  if (!input) return opaqueBlack;
  return temperatureColor(input->getTexColor(rc), temperature);
}

void TexTemperatureToColor::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = hi = opaqueBlack;
  if (!input) return;
  AColor l, h;
  input->getTexColorBounds(l, h);
  lo = temperatureColor(l, temperature);
  hi = temperatureColor(h, temperature);
}

}  // namespace TUtils
