/*
 * Reduces a colour texture to a scalar by averaging r, g and b and multiplying by a factor; the
 * bounds apply the same steps to the two ends of the texture's colour range.
 */
#include "textures/maxstyle/ColorTextureToMono.h"

#include "textures/maxstyle/HSLColor.h"

namespace TUtils {

void ColorTextureToMono::declareParams(ParamBlock<ColorTextureToMono> p) {
  p.Float("value", 0).bind(&ColorTextureToMono::value);
  p.Texture("color_texture", AColor(0, 0, 0, 0)).bind(&ColorTextureToMono::colorTexture);
}

float ColorTextureToMono::getTexFloat(TeskContext& rc) {
  if (value == 0.0f) return 0.0f;
  if (!colorTexture) return value;
  return hslcolor::mean(colorTexture->getTexColor(rc).color) * value;
}

void ColorTextureToMono::getTexFloatBounds(float& lo, float& hi) {
  // Without a texture these ones are scaled below, so both bounds end up equal to value.
  lo = hi = 1.0f;
  if (colorTexture) {
    AColor l, h;
    colorTexture->getTexColorBounds(l, h);
    lo = hslcolor::mean(l.color);
    hi = hslcolor::mean(h.color);
  }
  lo *= value;
  hi *= value;
}

}  // namespace TUtils
