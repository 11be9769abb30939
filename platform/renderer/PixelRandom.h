// The random stream of one pixel: its numbers depend on the seed, the pixel
// and their place in the stream only, so a seed gives the same image
// whatever the number of threads (a pixel is rendered by one thread, its
// samples in order).
#pragma once
#include <cstdint>

namespace TUtils {

inline uint64_t mixBits(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The number of a pixel under a seed, from which its streams start.
inline uint64_t pixelKey(int seed, int x, int y) {
  return mixBits(mixBits(uint64_t(uint32_t(seed))) ^ (uint64_t(uint32_t(y)) << 32 | uint32_t(x)));
}

class PixelRandom {
public:
  PixelRandom() = default;
  PixelRandom(int seed, int x, int y) : state(pixelKey(seed, x, y)) {}
  // The stream of the pixel whose pixelKey is `key`.
  explicit PixelRandom(uint64_t key) : state(key) {}
  // Uniform in [0, 1).
  double next() { return double(mixBits(state += 0x632BE59BD9B4E019ull) >> 11) * (1.0 / 9007199254740992.0); }

private:
  uint64_t state = 0;
};

}  // namespace TUtils
