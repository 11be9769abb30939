// The HSL and HSV arithmetic the colour-correction textures share, in
// single precision with the constants the textures are defined with.
// Plain functions; no state.
#pragma once
#include "framework/base/Vector.h"

#include <algorithm>

namespace TUtils {

namespace hslcolor {

inline constexpr float third = 0.33333334f;
inline constexpr float sixth = 0.16666667f;
inline constexpr float twoThirds = 0.6666667f;

inline float maxOf(const Color& c) { return std::max(c.r, std::max(c.g, c.b)); }
inline float minOf(const Color& c) { return std::min(c.r, std::min(c.g, c.b)); }
inline float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// The hue of c in degrees, [0, 360); 0 for a grey.
inline float hueOf(const Color& c) {
  const float mx = maxOf(c), mn = minOf(c), d = mx - mn;
  if (mx == mn) return 0.0f;
  float h;
  if (c.r == mx)
    h = (c.g - c.b) / d;
  else if (c.g == mx)
    h = (c.b - c.r) / d + 2.0f;
  else
    h = (c.r - c.g) / d + 4.0f;
  h *= 60.0f;
  if (h < 0.0f) h += 360.0f;
  return h;
}

struct HSL {
  float h = 0, s = 0, l = 0;
};

inline HSL rgbToHsl(const Color& c) {
  const float mx = maxOf(c), mn = minOf(c), d = mx - mn;
  HSL out;
  out.l = (mn + mx) * 0.5f;
  if (mx == mn) return out;
  out.s = out.l <= 0.5f ? d / (2.0f * out.l) : d / (2.0f - 2.0f * out.l);
  out.h = hueOf(c);
  return out;
}

// Each channel parameter is wrapped by one step only, so hues far outside
// [0, 360) fall to the lower value p rather than wrapping round.
inline Color hslToRgb(float hue, float s, float l) {
  const float q = l < 0.5f ? (s + 1.0f) * l : l + s - s * l;
  const float p = 2.0f * l - q;
  const float h = hue / 360.0f;
  auto channel = [p, q](float t) {
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < sixth) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < twoThirds) return p + (q - p) * 6.0f * (twoThirds - t);
    return p;
  };
  return Color(channel(h + third), channel(h), channel(h - third));
}

}  // namespace hslcolor

}  // namespace TUtils
