// Small pieces of arithmetic the tree builds share. Plain functions, any
// thread.
#pragma once
#include "framework/base/Box.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace TUtils {

// Moves each side of the box outwards by 2^(e-13), e being the binary
// exponent of that side's coordinate (0 for a zero), so that the root box is
// strictly larger than the faces on every side.
inline void padTreeBounds(StaticBox& box) {
  for (int a = 0; a < 3; a++) {
    int e;
    std::frexp(box.pmin[a], &e);
    box.pmin[a] -= std::ldexp(1.0f, e - 13);
    std::frexp(box.pmax[a], &e);
    box.pmax[a] += std::ldexp(1.0f, e - 13);
  }
}

// float to int with truncation, saturating instead of overflowing (a NaN
// gives 0).
inline int truncateToInt(float f) {
  if (!(f < 2147483520.0f)) return f > 0 ? INT_MAX : 0;
  if (f < -2147483520.0f) return INT_MIN;
  return int(f);
}

// Raises target to value when value is larger (a build statistic several
// workers write).
inline void atomicMax(std::atomic<int>& target, int value) {
  int current = target.load(std::memory_order_relaxed);
  while (current < value && !target.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

// The jitter of the motion-blur trees' midpoints: a generator seeded with
// the node's depth, so that splits of regular meshes do not all fall on
// vertices while the same depth always gives the same fractions.
struct DepthJitter {
  static constexpr uint64_t multiplier = 0x5DEECE66DULL;
  static constexpr uint64_t mask = (uint64_t(1) << 48) - 1;
  uint64_t state;

  explicit DepthJitter(int depth) : state(mix(uint64_t(int64_t(depth)) * multiplier)) {}
  // The next value in [0, 1).
  float next() {
    state = mix(state * multiplier);
    return float(double(state >> 18) * (1.0 / 1073741824.0));
  }
  // The next midpoint fraction: within 5e-5 of one half.
  float nextFraction() { return (next() - 0.5f) * 1e-4f + 0.5f; }

private:
  static uint64_t mix(uint64_t s) {
    const double x = std::sin(double(int64_t(s + 11) >> 16));
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return (uint64_t(uint32_t(bits >> 32)) + s + 11) & mask;
  }
};

}  // namespace TUtils
