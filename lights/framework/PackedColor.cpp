/*
 * Packs three floats into signed mantissas under one common power of two, and unpacks them again.
 */
#include "lights/framework/PackedColor.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void packSharedExponent(float x, float y, float z, uint8_t out[4]) {
  const float m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
  if (!(m >= 1e-32f)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  int e = 0;
  const float f = std::frexp(m, &e);  // m = f * 2^e, f in [0.5, 1)
  // This equals 2^(7 - e). For (1, 0.5, -0.25), e is 1 and the scale 64, giving mantissas 64, 32,
  // -16 and exponent byte 129.
  const float s = 128.0f * f / m;
  // Truncated toward zero; the largest magnitude lands on 64..127.
  out[0] = uint8_t(int8_t(std::trunc(x * s) > 127 ? 127 : int(std::trunc(x * s))));
  out[1] = uint8_t(int8_t(std::trunc(y * s) > 127 ? 127 : int(std::trunc(y * s))));
  out[2] = uint8_t(int8_t(std::trunc(z * s) > 127 ? 127 : int(std::trunc(z * s))));
  out[3] = uint8_t((e + 128) & 0xFF);
}

void unpackSignedSharedExponent(const uint8_t in[4], float out[3]) {
  // 135 is the bias 128 plus the 7 mantissa bits: byte 129 gives 1/64, so mantissa 64 reads back
  // as 1.
  const float scale = std::ldexp(1.0f, int(in[3]) - 135);
  for (int c = 0; c < 3; c++) out[c] = float(int8_t(in[c])) * scale;
}

}  // namespace TUtils
