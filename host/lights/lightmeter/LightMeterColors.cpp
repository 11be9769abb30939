/*
 * Turns a measured value into a colour in two steps: scalePosition places it on the scale, then
 * rampColor blends the two ramp colours on either side.
 */
#include "host/lights/lightmeter/LightMeterColors.h"

#include <algorithm>
#include <cmath>

namespace {

// The log scale starts no lower than a ten-thousandth of its top.
constexpr float kLogRange = 10000;
constexpr float kMiddle = 0.5f;

}  // namespace

float scalePosition(float q, const MeterScale& s) {
  if (s.daylightFactor) return q * 0.01f;
  if (!s.logarithmic) return s.max == s.min ? kMiddle : (q - s.min) / (s.max - s.min);
  const float lo = std::max(s.min, s.max / kLogRange);
  if (!(s.max > lo) || !(lo > 0)) return kMiddle;  // equal bounds (or none above 0)
  if (!(q > 0)) return std::isnan(q) ? q : 0;
  // With lo = 1, max = 100 and q = 10 this is 0.5.
  return std::log(q / lo) / std::log(s.max / lo);
}

Point3 rampColor(float x) {
  static const Point3 ramp[5] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
  if (!std::isfinite(x)) return x > 0 ? ramp[4] : ramp[0];
  // Puts blue, index 1, at x = 0: x = 0.25 gives a = 1.5, half blue and half green.
  const float a = 2 * x + 1;
  if (a < 0) return ramp[0];
  if (a >= 4) return ramp[4];
  const int i = int(std::floor(a));
  const float f = a - float(i);
  return ramp[i] * (1 - f) + ramp[i + 1] * f;
}
