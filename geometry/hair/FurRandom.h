// The fur's random stream: a 48-bit state stepped by a multiplier and mixed
// with the sine of the state, so that a hair's choices are a pure function
// of its seed. Draws lie in [0, 1). A plain value; one per hair and stream.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace TUtils {

class FurRandom {
public:
  explicit FurRandom(int64_t seed) : s(seed) {}
  float next() {
    const int64_t t = int64_t(uint64_t(s) * multiplier);
    const int64_t a = (t + increment) >> 16;
    const double x = std::sin(double(a));
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int64_t h = int64_t(bits >> 32);
    s = int64_t(uint64_t(t) + increment + uint64_t(h)) & stateMask;
    const float v = float(double(s >> 18) * 0x1p-30);
    // The last 32 states round to 1 in single precision; a draw stays below 1
    // so that an unset density (1) keeps every hair.
    return v < 1.0f ? v : belowOne;
  }

private:
  static constexpr uint64_t multiplier = 0x5DEECE66DULL;
  static constexpr int64_t increment = 11;
  static constexpr int64_t stateMask = (int64_t(1) << 48) - 1;
  static constexpr float belowOne = 0x1.fffffep-1f;
  int64_t s;
};

}  // namespace TUtils
