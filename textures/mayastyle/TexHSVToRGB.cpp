#include "textures/mayastyle/TexHSVToRGB.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"
#include "textures/mayastyle/HSVConversion.h"
#include "textures/mayastyle/MayaNodeMath.h"

#include <algorithm>

namespace TUtils {

namespace {
const AColor unconnectedHSV(0, 0, 0, 1);
}  // namespace

TexHSVToRGB::TexHSVToRGB(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexHSVToRGB::declareParams(ParamBlock<TexHSVToRGB> p) {
  p.Texture("inHsv").bind(&TexHSVToRGB::inHsv);
  p.OutputTexture("color");
}

AColor TexHSVToRGB::getTexColor(TeskContext& rc) {
  const AColor c = inHsv ? inHsv->getTexColor(rc) : unconnectedHSV;
  return AColor(hsvToRGB(c.color), c.alpha);
}

void TexHSVToRGB::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor l, h;
  inputBounds(inHsv, unconnectedHSV, l, h);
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
