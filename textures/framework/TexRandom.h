// The textures' pseudo-random generator: a 48-bit state stepped by a
// multiply, an add and the sine of the shifted product, so that a seed gives
// the same sequence on every machine (double precision throughout). A value
// type: each evaluation seeds its own, nothing is shared between threads.
#pragma once
#include <cstdint>

namespace TUtils {

class TexRandom {
public:
  TexRandom() = default;
  explicit TexRandom(int64_t seed) { init(seed); }
  // The state becomes the seed, then takes one step.
  void init(int64_t seed);
  // The next number in [0, 1).
  float get();

private:
  void step();
  int64_t state = 0;
};

}  // namespace TUtils
