#include "textures/maxstyle/TexColorToFloat.h"

#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ListElements.h"
#include "textures/maxstyle/HSLColor.h"

#include <algorithm>

namespace TUtils {

void TexColorToFloat::declareParams(ParamBlock<TexColorToFloat> p) {
  p.TextureFloat("input", 0.0f, "The color value").bind(&TexColorToFloat::inputGiven);
}

void TexColorToFloat::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  readGivenValues(*this);
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  // The core binds a float texture by its float part, which a colour
  // texture has not: the plug-in itself is asked for its colour part, and
  // its float part is never called as a colour. A UVW generator answers the
  // same identifier with its generator part, which is no colour either.
  PluginBase* plugin = inputGiven ? inputGiven->getPlugin(0, t) : nullptr;
  input = static_cast<TextureInterface*>(guardedElement(this, inputGiven, 0, colorTextureOf(plugin)));
}

float TexColorToFloat::getTexFloat(TeskContext& rc) {
  return input ? hslcolor::mean(input->getTexColor(rc).color) : 0.0f;
}

void TexColorToFloat::getTexFloatBounds(float& lo, float& hi) {
  lo = hi = 0.0f;
  if (!input) return;
  AColor L, H;
  input->getTexColorBounds(L, H);
  lo = hslcolor::minOf(L.color);
  hi = hslcolor::maxOf(H.color);
}

Vector TexColorToFloat::getTexBump(TeskContext& rc) { return input ? input->getTexBump(rc) : Vector(0, 0, 0); }

}  // namespace TUtils
