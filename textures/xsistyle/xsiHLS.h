// The RGB/HLS pair of the Softimage-style colour correction nodes: hue in
// degrees (-1 for a grey, whose hue is undefined), lightness and
// saturation as fractions. Channels outside [0, 1] go through the same
// formulas. Alpha is no part of the conversion.
//
// Threads: pure functions.
#pragma once
#include <algorithm>
#include <cmath>

namespace TUtils::xsihls {

struct HLS {
  float h, l, s;
};

inline constexpr float undefinedHue = -1;

inline HLS rgbToHLS(float r, float g, float b) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float l = 0.5f * (mx + mn);
  if (mx == mn) return {undefinedHue, l, 0};
  const float d = mx - mn;
  const float s = l <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
  float h;
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h *= 60;
  if (h < 0) h += 360;
  return {h, l, s};
}

// One channel of the rebuilt colour at hue h (any value, in degrees).
inline float hlsChannel(float m1, float m2, float h) {
  const float x = h / 360;
  const float t = (x - std::floor(x)) * 360;
  if (t < 60) return m1 + (m2 - m1) * t / 60;
  if (t < 180) return m2;
  if (t < 240) return m1 + (m2 - m1) * (240 - t) / 60;
  return m1;
}

struct RGB {
  float r, g, b;
};

inline RGB hlsToRGB(float h, float l, float s) {
  const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  const float m1 = 2 * l - m2;
  return {hlsChannel(m1, m2, h + 120), hlsChannel(m1, m2, h), hlsChannel(m1, m2, h - 120)};
}

}  // namespace TUtils::xsihls
