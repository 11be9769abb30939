/*
 * Multiplies a texture's channels into three colours, both for a single point and for its value
 * range, and lets alpha and bump through unchanged. Both colour paths go through tint(), so point
 * and range follow one formula.
 */
#include "textures/maxstyle/TexRGBTint.h"

#include <algorithm>

namespace TUtils {

void TexRGBTint::declareParams(ParamBlock<TexRGBTint> p) {
  p.Texture("texture", AColor(1, 1, 1, 1), "The texture").bind(&TexRGBTint::texture);
  p.Color("red", Color(1, 0, 0), "The red color").bind(&TexRGBTint::red);
  p.Color("green", Color(0, 1, 0), "The green color").bind(&TexRGBTint::green);
  p.Color("blue", Color(0, 0, 1), "The blue color").bind(&TexRGBTint::blue);
}

AColor TexRGBTint::getTexColor(TeskContext& rc) {
  const AColor t = texture ? texture->getTexColor(rc) : AColor(1, 1, 1, 1);
  return AColor(tint(t.color), t.alpha);
}

void TexRGBTint::getTexColorBounds(AColor& lo, AColor& hi) {
  if (!texture) {
    lo = hi = AColor(tint(Color(1, 1, 1)), 1.0f);
    return;
  }
  AColor L, H;
  texture->getTexColorBounds(L, H);
  // A colour with negative parts can map the low end above the high end, so the ends are compared
  // per channel after tinting.
  const Color p = tint(L.color), q = tint(H.color);
  lo = AColor(std::min(p.r, q.r), std::min(p.g, q.g), std::min(p.b, q.b), L.alpha);
  hi = AColor(std::max(p.r, q.r), std::max(p.g, q.g), std::max(p.b, q.b), H.alpha);
}

Vector TexRGBTint::getTexBump(TeskContext& rc) { return texture ? texture->getTexBump(rc) : Vector(0, 0, 0); }

}  // namespace TUtils
