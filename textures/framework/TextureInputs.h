// The inputs of the procedural textures that mix sub-textures: an input's
// colour or number at the shading point or its fallback when nothing is
// connected, the four-channel mix of two colours, and the bounds of a set of
// inputs. Plain functions; they run on the render threads at once.
#pragma once
#include "platform/core/TeskTexture.h"
#include "textures/framework/ColorBounds.h"

#include <initializer_list>

namespace TUtils {

// `texture`'s colour at the shading point of rc, or `fallback` when it is null.
inline AColor colorOr(TextureInterface* texture, TeskContext& rc, const AColor& fallback) {
  return texture ? texture->getTexColor(rc) : fallback;
}

// `texture`'s value at the shading point of rc, or `fallback` when it is null.
inline float floatOr(TextureFloatInterface* texture, TeskContext& rc, float fallback) {
  return texture ? texture->getTexFloat(rc) : fallback;
}

// a * w + b * (1 - w) on all four channels, unclamped.
inline AColor mixColors(const AColor& a, const AColor& b, float w) {
  const float r = 1.0f - w;
  return AColor(a.color.r * w + b.color.r * r, a.color.g * w + b.color.g * r, a.color.b * w + b.color.b * r,
                a.alpha * w + b.alpha * r);
}

// A colour input for the bounds: a texture, or null and its fallback.
struct ColorInput {
  TextureInterface* texture;
  AColor fallback;
};

// The channel-by-channel bounds of the inputs together, a null texture
// taking in its fallback at both ends.
inline void inputColorBounds(std::initializer_list<ColorInput> inputs, AColor& lo, AColor& hi) {
  bool first = true;
  for (const ColorInput& in : inputs) {
    AColor l = in.fallback, h = in.fallback;
    if (in.texture) in.texture->getTexColorBounds(l, h);
    if (first) {
      lo = l, hi = h, first = false;
    } else {
      widenColorBounds(lo, hi, l, h);
    }
  }
}

}  // namespace TUtils
