#include "textures/mayastyle/TexRGBToHSV.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"
#include "textures/mayastyle/HSVConversion.h"
#include "textures/mayastyle/MayaNodeMath.h"

#include <algorithm>

namespace TUtils {

namespace {
const AColor unconnectedRGB(0, 0, 0, 1);
}  // namespace

TexRGBToHSV::TexRGBToHSV(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexRGBToHSV::declareParams(ParamBlock<TexRGBToHSV> p) {
  p.Texture("inRgb").bind(&TexRGBToHSV::inRgb);
  p.OutputTexture("color");
}

AColor TexRGBToHSV::getTexColor(TeskContext& rc) {
  const AColor c = inRgb ? inRgb->getTexColor(rc) : unconnectedRGB;
  return AColor(rgbToHSV(c.color), c.alpha);
}

void TexRGBToHSV::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor l, h;
  inputBounds(inRgb, unconnectedRGB, l, h);
  if (l.color == h.color) {
    lo = AColor(rgbToHSV(l.color), l.alpha);
    hi = AColor(rgbToHSV(h.color), h.alpha);
    return;
  }
  // Converting each bound alone bounds nothing (the hue of the lower
  // bound's colour says nothing of the colours between): the hue lies in
  // [0, 360], the value is the largest channel, and the saturation of
  // colours without a negative channel lies in [0, 1].
  const bool nonNegative = std::min({l.color.r, l.color.g, l.color.b}) >= 0;
  lo = AColor(0, nonNegative ? 0 : -unbounded, std::max({l.color.r, l.color.g, l.color.b}), l.alpha);
  hi = AColor(360, nonNegative ? 1 : unbounded, std::max({h.color.r, h.color.g, h.color.b}), h.alpha);
}

}  // namespace TUtils
