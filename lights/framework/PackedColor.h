// Colours and vectors packed into four bytes with a shared exponent, as an
// interpolation map's irradiance samples hold them: three signed 8-bit
// mantissas and an exponent byte (e + 128).
#pragma once
#include <cstdint>

namespace TUtils {

// All four bytes 0 when the largest magnitude is below 1e-32.
void packSharedExponent(float x, float y, float z, uint8_t out[4]);

}  // namespace TUtils
