// The HSL and HSV arithmetic the colour-correction and layered textures share, in
// single precision with the constants the textures are defined with.
// Plain functions; no state.
#pragma once
#include "framework/base/Vector.h"

#include <algorithm>
#include <cmath>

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

struct HSV {
  float h = 0, s = 0, v = 0;
};

// Value the largest channel, saturation the spread over it, hue as hueOf;
// (0, 0, v) for a grey.
inline HSV rgbToHsv(const Color& c) {
  HSV out;
  const float mx = maxOf(c), d = mx - minOf(c);
  out.v = mx;
  if (d > 0.0f) {
    out.s = d / mx;
    out.h = hueOf(c);
    if (std::isnan(out.h)) out.h = 0.0f;
  }
  return out;
}

// The colour of hue, saturation and value by the hue's sextant; grey for
// saturation 0.
inline Color hsvToRgb(const HSV& x) {
  if (x.s == 0.0f) return Color(x.v);
  const float h6 = x.h / 60.0f;
  const float i = std::floor(h6);
  const float f = h6 - i;
  const float p = (1.0f - x.s) * x.v, q = (1.0f - x.s * f) * x.v, t = (1.0f - (1.0f - f) * x.s) * x.v;
  // Negative sectors (hues below 0) fall into the last row.
  switch (int(i)) {
    case 0: return Color(x.v, t, p);
    case 1: return Color(q, x.v, p);
    case 2: return Color(p, x.v, t);
    case 3: return Color(p, q, x.v);
    case 4: return Color(t, p, x.v);
    default: return Color(x.v, p, q);
  }
}

}  // namespace hslcolor

}  // namespace TUtils
