// xsiValueNoise: the lattice value noise of the Softimage-style procedurals
// (rock, wood, fabric, particle shape, snow). A 16-bit hash of the integer
// lattice point (multipliers 1341, 719 and 2031 for the three arguments)
// picks entries of a fixed table of 65,536 uniform values (k / 1,000,000,
// xsiNoiseTable.cpp, written once by make_noise_table.py), and quadratic
// B-spline weights blend the 3 x 3 x 3 entries around the point: the noise
// and its first derivative are continuous, and the value is a convex
// combination of table entries, so it lies in [0, 1).
//
// Each argument is shifted by 39999.5 in single precision (near the origin
// the fractions are multiples of 1/256). While the shifted value lies in
// [0, 2^31) its cell is the value truncated to an integer; outside that
// range (arguments below -39999.5 or beyond the 32-bit range) the cell is
// the floor taken in double precision and the lattice index wraps modulo
// 65,536, which the hash only sees anyway, so the weights stay in [0, 1] for
// every finite argument. A non-finite argument gives 0.
//
// Threads: a pure function of its arguments and the read-only table; no
// allocation, no lock, no set-up.
#pragma once
#include <cmath>
#include <cstdint>

namespace TUtils {

inline constexpr int xsiNoiseTableSize = 65536;
extern const float xsiNoiseTable[xsiNoiseTableSize];

namespace xsinoise {

inline constexpr float shift = 39999.5f;
inline constexpr uint32_t hashX = 1341, hashY = 719, hashZ = 2031;
inline constexpr uint32_t indexMask = xsiNoiseTableSize - 1;

// The lattice index (only its value modulo 65,536 matters) and the fraction
// of one argument.
struct Cell {
  uint32_t index;
  float fraction;
};

inline Cell cellOf(float c) {
  const float s = c + shift;
  if (s >= 0.0f && s < 2147483648.0f) {
    const int32_t i = int32_t(s);
    return {uint32_t(i), s - float(i)};
  }
  const double d = double(s), f = std::floor(d);
  double m = std::fmod(f, double(xsiNoiseTableSize));
  if (m < 0) m += double(xsiNoiseTableSize);
  return {uint32_t(m), float(d - f)};
}

// The quadratic B-spline weights of a fraction, in this order of operations.
struct Weights {
  float w0, w1, w2;
};

inline Weights weightsOf(float f) {
  const float w2 = 0.5f * f * f;
  const float w0 = 0.5f - f + w2;
  return {w0, 1.0f - w2 - w0, w2};
}

}  // namespace xsinoise

inline float xsiValueNoise(float x, float y, float z) {
  using namespace xsinoise;
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) return 0.0f;
  const Cell cx = cellOf(x), cy = cellOf(y), cz = cellOf(z);
  const uint32_t h = hashX * cx.index + hashY * cy.index + hashZ * cz.index;
  const Weights wx = weightsOf(cx.fraction), wy = weightsOf(cy.fraction), wz = weightsOf(cz.fraction);
  const float wxs[3] = {wx.w0, wx.w1, wx.w2}, wys[3] = {wy.w0, wy.w1, wy.w2}, wzs[3] = {wz.w0, wz.w1, wz.w2};
  float sumZ = 0.0f;
  for (uint32_t c = 0; c < 3; c++) {
    float sumY = 0.0f;
    for (uint32_t b = 0; b < 3; b++) {
      const uint32_t row = h + hashY * b + hashZ * c;
      float sumX = 0.0f;
      for (uint32_t a = 0; a < 3; a++) sumX += wxs[a] * xsiNoiseTable[(row + hashX * a) & indexMask];
      sumY += wys[b] * sumX;
    }
    sumZ += wzs[c] * sumY;
  }
  return sumZ;
}

}  // namespace TUtils
