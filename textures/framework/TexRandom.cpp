#include "textures/framework/TexRandom.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// The upper 32 bits of the IEEE 754 pattern of d, as an unsigned number.
uint64_t high32(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits >> 32;
}

constexpr uint64_t multiplier = 0x5DEECE66DULL;
constexpr uint64_t increment = 11;
constexpr uint64_t stateMask = (uint64_t(1) << 48) - 1;

}  // namespace

void TexRandom::step() {
  const uint64_t p = uint64_t(state) * multiplier;  // modulo 2^64
  const int64_t x = int64_t(p + increment) >> 16;   // an arithmetic shift
  state = int64_t((high32(std::sin(double(x))) + p + increment) & stateMask);
}

void TexRandom::init(int64_t seed) {
  state = seed;
  step();
}

float TexRandom::get() {
  step();
  return float(double(state >> 18) * (1.0 / 1073741824.0));
}

}  // namespace TUtils
