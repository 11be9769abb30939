/*
 * Lays a texture over a base value with a multiplier as opacity, and adapts raw texture colours.
 * The two colour rules share one body and differ in the floor put under the texture's colour; they
 * and the float rule scale the ray weight just while the texture runs.
 */
#include "shading/materials/framework/MultipliedTexture.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TUtils {

ScaledRayWeight::ScaledRayWeight(TeskContext& rc, const Color& k) : rc(rc), saved(rc.rayWeight) {
  rc.rayWeight = saved * k;
}
ScaledRayWeight::~ScaledRayWeight() { rc.rayWeight = saved; }

namespace {

// A NaN multiplier fails the comparison, so the base comes back unchanged.
bool evaluated(const void* texture, float mult) { return texture && mult >= minTextureMultiplier; }

// The body of both colour rules; `floor` is 0 or minus infinity (no clip).
Color multipliedColorOver(TeskContext& rc, const Color& base, TextureInterface* texture, float mult, float floor) {
  if (!evaluated(texture, mult)) return base;
  AColor t;
  {
    const ScaledRayWeight scaled(rc, Color(mult));
    t = texture->getTexColor(rc);
  }
  // With mult 0.5, alpha 0.5, a texture red of 0.4 and a base red of 1, cover is 0.75 and the
  // result 0.2 + 0.75 = 0.95.
  const float cover = 1 - mult * std::clamp(t.alpha, 0.0f, 1.0f);
  const Color& c = t.color;
  return Color(mult * std::max(c.r, floor) + cover * base.r, mult * std::max(c.g, floor) + cover * base.g,
               mult * std::max(c.b, floor) + cover * base.b);
}

}  // namespace

Color multipliedColor(TeskContext& rc, const Color& base, TextureInterface* texture, float mult) {
  return multipliedColorOver(rc, base, texture, mult, 0.0f);
}

Color multipliedColorUnclipped(TeskContext& rc, const Color& base, TextureInterface* texture, float mult) {
  return multipliedColorOver(rc, base, texture, mult, -std::numeric_limits<float>::infinity());
}

float multipliedFloat(TeskContext& rc, float base, TextureFloatInterface* texture, float mult) {
  if (!evaluated(texture, mult)) return base;
  float f;
  {
    const ScaledRayWeight scaled(rc, Color(mult));
    f = texture->getTexFloat(rc);
  }
  return (1 - mult) * base + mult * std::max(f, 0.0f);
}

Color overWhite(const AColor& c) {
  // The colour counts as already multiplied by its alpha: 0.2 at alpha 0.25 gives 0.95.
  const float rest = 1 - std::clamp(c.alpha, 0.0f, 1.0f);
  return Color(c.color.r + rest, c.color.g + rest, c.color.b + rest);
}

Color finiteOrBlack(const Color& c) {
  return Color(std::isfinite(c.r) ? c.r : 0, std::isfinite(c.g) ? c.g : 0, std::isfinite(c.b) ? c.b : 0);
}

}  // namespace TUtils
