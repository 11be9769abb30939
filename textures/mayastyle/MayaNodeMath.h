// Arithmetic the Maya-style utility nodes share: a colour's channels by
// index, an input's bounds or the constant it reads unconnected, and the
// bounds of a two-argument channel function over the four corners of its
// arguments' ranges. Plain functions, no state.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>

namespace TUtils {

inline float& channel(Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }
inline float channel(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// The bounds of `input`, or `unconnected` as both without one.
inline void inputBounds(TextureInterface* input, const AColor& unconnected, AColor& lo, AColor& hi) {
  lo = hi = unconnected;
  if (input) input->getTexColorBounds(lo, hi);
}

// Per channel, lo and hi of f(a, b) over a in {al, ah} and b in {bl, bh}:
// the range of f over the box when f is monotone in each argument.
template <class F>
void cornerBounds(const Color& al, const Color& ah, const Color& bl, const Color& bh, F f, Color& lo, Color& hi) {
  for (int k = 0; k < 3; k++) {
    const float v[4] = {f(channel(al, k), channel(bl, k)), f(channel(al, k), channel(bh, k)),
                        f(channel(ah, k), channel(bl, k)), f(channel(ah, k), channel(bh, k))};
    channel(lo, k) = std::min({v[0], v[1], v[2], v[3]});
    channel(hi, k) = std::max({v[0], v[1], v[2], v[3]});
  }
}

}  // namespace TUtils
