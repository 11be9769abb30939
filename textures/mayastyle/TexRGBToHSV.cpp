#include "textures/mayastyle/TexRGBToHSV.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"
#include "textures/mayastyle/HSVConversion.h"

#include <algorithm>

namespace TUtils {

namespace {
const AColor opaqueBlack(0, 0, 0, 1);

// The input's bounds, opaque black without one.
void inputBoundsOrBlack(TextureInterface* input, AColor& lo, AColor& hi) {
  lo = hi = opaqueBlack;
  if (input) input->getTexColorBounds(lo, hi);
}
}  // namespace

TexRGBToHSV::TexRGBToHSV(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexRGBToHSV::declareParams(ParamBlock<TexRGBToHSV> p) {
  p.Texture("inRgb").bind(&TexRGBToHSV::inRgb);
  p.OutputTexture("color");
}

AColor TexRGBToHSV::getTexColor(TeskContext& rc) {
  const AColor c = inRgb ? inRgb->getTexColor(rc) : opaqueBlack;
  return AColor(rgbToHSV(c.color), c.alpha);
}

void TexRGBToHSV::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor l, h;
  inputBoundsOrBlack(inRgb, l, h);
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

TexHSVToRGB::TexHSVToRGB(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexHSVToRGB::declareParams(ParamBlock<TexHSVToRGB> p) {
  p.Texture("inHsv").bind(&TexHSVToRGB::inHsv);
  p.OutputTexture("color");
}

AColor TexHSVToRGB::getTexColor(TeskContext& rc) {
  const AColor c = inHsv ? inHsv->getTexColor(rc) : opaqueBlack;
  return AColor(hsvToRGB(c.color), c.alpha);
}

void TexHSVToRGB::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor l, h;
  inputBoundsOrBlack(inHsv, l, h);
  if (l.color == h.color) {
    lo = AColor(hsvToRGB(l.color), l.alpha);
    hi = AColor(hsvToRGB(h.color), h.alpha);
    return;
  }
  // Every channel is one of v, v(1 - s), v(1 - s f), v(1 - s (1 - f)) with
  // f in [0, 1], or 0 past a hue of 360: for s and v not below 0 it lies
  // between v(1 - s) at the lowest and v at the highest.
  if (!(l.color.g >= 0 && l.color.b >= 0)) {
    setUnboundedColorBounds(lo, hi);
    lo.alpha = l.alpha;
    hi.alpha = h.alpha;
    return;
  }
  float least = l.color.b * (1 - std::min(h.color.g, 1.0f));
  if (h.color.r > 360) least = 0;
  lo = AColor(least, least, least, l.alpha);
  hi = AColor(h.color.b, h.color.b, h.color.b, h.alpha);
}

}  // namespace TUtils
