/*
 * Multiplies two textures channel by channel, with an unset one counting as opaque white so that
 * the other passes unchanged. Alpha comes from either input or from their product. The bounds are
 * built from the inputs' bounds under the same alpha rule, and the bump follows the product rule.
 */
#include "textures/maxstyle/TexRGBMultiply.h"

#include "textures/maxstyle/HSLColor.h"

#include <algorithm>

namespace TUtils {

namespace {
const AColor white(1, 1, 1, 1);

void bounds(TextureInterface* t, AColor& lo, AColor& hi) {
  if (t)
    t->getTexColorBounds(lo, hi);
  else
    lo = hi = white;
}

// The range of the product of [a0, a1] and [b0, b1].
void productRange(float a0, float a1, float b0, float b1, float& lo, float& hi) {
  // All four corner products are needed because negative values can reverse the order: [-1, 2]
  // times [3, 4] gives -3, -4, 6 and 8, so the range is [-4, 8].
  const float p[4] = {a0 * b0, a0 * b1, a1 * b0, a1 * b1};
  lo = *std::min_element(p, p + 4);
  hi = *std::max_element(p, p + 4);
}
}  // namespace

void TexRGBMultiply::declareParams(ParamBlock<TexRGBMultiply> p) {
  p.Texture("color_a", AColor(1, 1, 1, 1), "The first texture").bind(&TexRGBMultiply::colorA);
  p.Texture("color_b", AColor(1, 1, 1, 1), "The second texture").bind(&TexRGBMultiply::colorB);
  p.Int("alpha_mode", 2, "Alpha mode (0 - from color_a, 1 - from color_b, 2 - multiply").bind(&TexRGBMultiply::alphaMode);
}

AColor TexRGBMultiply::getTexColor(TeskContext& rc) {
  const AColor a = colorA ? colorA->getTexColor(rc) : white;
  const AColor b = colorB ? colorB->getTexColor(rc) : white;
  // Any mode other than the two named ones multiplies; getTexColorBounds must choose in the same
  // way.
  const float alpha = alphaMode == alphaFromA ? a.alpha : alphaMode == alphaFromB ? b.alpha : a.alpha * b.alpha;
  return AColor(a.color * b.color, alpha);
}

void TexRGBMultiply::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor la, ha, lb, hb;
  bounds(colorA, la, ha);
  bounds(colorB, lb, hb);
  productRange(la.color.r, ha.color.r, lb.color.r, hb.color.r, lo.color.r, hi.color.r);
  productRange(la.color.g, ha.color.g, lb.color.g, hb.color.g, lo.color.g, hi.color.g);
  productRange(la.color.b, ha.color.b, lb.color.b, hb.color.b, lo.color.b, hi.color.b);
  if (alphaMode == alphaFromA) {
    lo.alpha = la.alpha;
    hi.alpha = ha.alpha;
  } else if (alphaMode == alphaFromB) {
    lo.alpha = lb.alpha;
    hi.alpha = hb.alpha;
  } else {
    productRange(la.alpha, ha.alpha, lb.alpha, hb.alpha, lo.alpha, hi.alpha);
  }
}

Vector TexRGBMultiply::getTexBump(TeskContext& rc) {
  if (colorA && colorB) {
    // The slope of a product is a' * b + b' * a, so each bump is scaled by the other texture's
    // mean colour. Over a black area of one texture the other's bump vanishes.
    const float ma = hslcolor::mean(colorA->getTexColor(rc).color);
    const float mb = hslcolor::mean(colorB->getTexColor(rc).color);
    return colorA->getTexBump(rc) * mb + colorB->getTexBump(rc) * ma;
  }
  // The missing factor is constant white with mean 1 and no slope, so the remaining bump needs no
  // scaling.
  if (colorA) return colorA->getTexBump(rc);
  if (colorB) return colorB->getTexBump(rc);
  return Vector(0, 0, 0);
}

}  // namespace TUtils
