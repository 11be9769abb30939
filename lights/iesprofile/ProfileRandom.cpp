/*
 * Steps a 48-bit state whose next value also takes in the upper half of a sine's bit pattern;
 * seeding and drawing share that step.
 */
#include "lights/iesprofile/ProfileRandom.h"

#include <bit>
#include <cmath>

namespace TUtils {

void ProfileRandom::step() {
  // Two's complement arithmetic with wrap-around, done unsigned.
  const uint64_t t = uint64_t(state) * 0x5DEECE66DULL;
  const int64_t u = int64_t(t + 11) >> 16;
  scratch = std::sin(double(u));
  const uint64_t high = std::bit_cast<uint64_t>(scratch) >> 32;
  state = int64_t((high + t + 11) & ((uint64_t(1) << 48) - 1));
}

void ProfileRandom::seed(int32_t s) {
  state = s;
  step();
}

float ProfileRandom::next() {
  step();
  // The largest 30-bit values round to exactly 1 as a float.
  return float(double(state >> 18) * 0x1p-30);
}

}  // namespace TUtils
