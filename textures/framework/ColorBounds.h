// Colour bounds widened channel by channel (red, green, blue, alpha), for
// the textures that gather the bounds of several colours. Plain functions.
#pragma once
#include "framework/base/Vector.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// The bounds of an output that cannot be bounded: -unbounded and +unbounded;
// folds of bounds start from the opposite ends.
inline constexpr float unbounded = 1e18f;

inline void setUnboundedColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(-unbounded, -unbounded, -unbounded, -unbounded);
  hi = AColor(unbounded, unbounded, unbounded, unbounded);
}

// lo and hi widened to take in the bounds l and h: each channel of lo
// becomes lower(lo, l), each channel of hi upper(hi, h).
template <class Lower, class Upper>
inline void widenColorBounds(AColor& lo, AColor& hi, const AColor& l, const AColor& h, Lower lower, Upper upper) {
  lo = AColor(lower(lo.color.r, l.color.r), lower(lo.color.g, l.color.g), lower(lo.color.b, l.color.b),
              lower(lo.alpha, l.alpha));
  hi = AColor(upper(hi.color.r, h.color.r), upper(hi.color.g, h.color.g), upper(hi.color.b, h.color.b),
              upper(hi.alpha, h.alpha));
}

// With std::min and std::max (a NaN in lo or hi stays, one in l or h does not enter).
inline void widenColorBounds(AColor& lo, AColor& hi, const AColor& l, const AColor& h) {
  widenColorBounds(
      lo, hi, l, h, [](float a, float b) { return std::min(a, b); }, [](float a, float b) { return std::max(a, b); });
}

// With std::fmin and std::fmax: a NaN on either side gives way to the other value.
inline void widenColorBoundsSkippingNaN(AColor& lo, AColor& hi, const AColor& l, const AColor& h) {
  widenColorBounds(
      lo, hi, l, h, [](float a, float b) { return std::fmin(a, b); }, [](float a, float b) { return std::fmax(a, b); });
}

}  // namespace TUtils
