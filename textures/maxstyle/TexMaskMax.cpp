/*
 * Multiplies a texture's colour, alpha and bump by one mask value, which maskAmount supplies to
 * both evaluation methods. The bounds apply the same product to ranges.
 */
#include "textures/maxstyle/TexMaskMax.h"

#include <algorithm>

namespace TUtils {

namespace {
float maskMean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }
const AColor white(1, 1, 1, 1);
}  // namespace

void TexMaskMax::declareParams(ParamBlock<TexMaskMax> p) {
  p.Texture("texture", AColor(1, 1, 1, 1), "The base texture").bind(&TexMaskMax::texture);
  p.Texture("mask", AColor(1, 1, 1, 1), "The mask texture").bind(&TexMaskMax::mask);
  p.Bool("invert_mask", false, "true to invert the mask").bind(&TexMaskMax::invertMask);
}

float TexMaskMax::maskAmount(TeskContext& rc) {
  // An unbound mask covers fully even with invertMask set, as the inversion comes later.
  if (!mask) return 1.0f;
  const float m = maskMean(mask->getTexColor(rc));
  return invertMask ? 1.0f - m : m;
}

AColor TexMaskMax::getTexColor(TeskContext& rc) {
  const AColor c = texture ? texture->getTexColor(rc) : white;
  const float m = maskAmount(rc);
  return AColor(c.color * m, c.alpha * m);
}

Vector TexMaskMax::getTexBump(TeskContext& rc) {
  const Vector b = texture ? texture->getTexBump(rc) : Vector(0, 0, 0);
  return b * maskAmount(rc);
}

void TexMaskMax::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = hi = white;
  if (texture) texture->getTexColorBounds(lo, hi);
  if (!mask) return;
  AColor mlo, mhi;
  mask->getTexColorBounds(mlo, mhi);
  float d = std::min({mlo.color.r, mlo.color.g, mlo.color.b});
  float h = std::max({mhi.color.r, mhi.color.g, mhi.color.b});
  if (invertMask) {
    // Inverting swaps the ends: a mask range of 0.2 to 0.7 becomes 0.3 to 0.8.
    const float nd = 1.0f - h, nh = 1.0f - d;
    d = nd;
    h = nh;
  }
  float* l[4] = {&lo.color.r, &lo.color.g, &lo.color.b, &lo.alpha};
  float* u[4] = {&hi.color.r, &hi.color.g, &hi.color.b, &hi.alpha};
  for (int i = 0; i < 4; i++) {
    // Negative values make all four products necessary: a colour range of -1 to 2 under a mask of
    // 0.5 to 1 has its low end at -1 * 1, not at -1 * 0.5.
    const float a = d * *l[i], b = d * *u[i], c = h * *l[i], e = h * *u[i];
    *l[i] = std::min({a, b, c, e});
    *u[i] = std::max({a, b, c, e});
  }
}

}  // namespace TUtils
