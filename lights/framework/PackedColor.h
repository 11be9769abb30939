// Colours and vectors packed into four bytes with a shared exponent, as an
// interpolation map's irradiance samples hold them: three signed 8-bit
// mantissas and an exponent byte (e + 128).
#pragma once
#include <cstdint>

namespace TUtils {

// All four bytes 0 when the largest magnitude is below 1e-32.
void packSharedExponent(float x, float y, float z, uint8_t out[4]);
// Its inverse: each mantissa read as a signed byte, times 2^(E - 135), E the
// fourth byte read unsigned: what was packed, each component truncated
// toward zero by less than one mantissa step (at most 1/64 of the largest
// component), negative components included.
void unpackSignedSharedExponent(const uint8_t in[4], float out[3]);

}  // namespace TUtils
