// The shared gradient noise of the textures: fixed gradient and permutation
// tables (the same ones go to the real-time side, so both draw one pattern)
// and the noise function over them, with the NoiseParams record its users
// carry. The tables never change after construction; noise only reads them
// and runs on every render thread at once, without locks or allocation.
#pragma once

namespace TUtils {

// The noise record of a texture, ten fields in a fixed order. Only
// `frequency` is read here; the others are carried, by position, for the
// textures that pass the record on (their real-time source writes them out).
struct NoiseParams {
  float f1, f2, f3;
  float frequency;  // noise multiplies its input point by it
  float f5;
  int i6, i7;
  float f8, f9;
  int i10;
  // init non-zero: the defaults (1, 1, 2, 1, 1, 3, 1, 1, 1, 0); zero: untouched.
  explicit NoiseParams(int init) {
    if (!init) return;
    f1 = 1.0f, f2 = 1.0f, f3 = 2.0f, frequency = 1.0f, f5 = 1.0f;
    i6 = 3, i7 = 1;
    f8 = 1.0f, f9 = 1.0f;
    i10 = 0;
  }
};

class PerlinNoise {
public:
  static constexpr int tableSize = 256;
  struct Gradient {
    float x, y, z;
  };

  PerlinNoise() { initTables(); }
  void initTables();

  // The noise at (x, y, z) scaled by params.frequency: 0 at every lattice
  // point, periodic with period 256 along each axis of the scaled point,
  // defined for every finite point (0 for a non-finite one).
  double noise(const NoiseParams& params, double x, double y, double z) const;

  Gradient gradients[tableSize];  // unit directions
  int permutation[tableSize];     // a permutation of 0..255
};

}  // namespace TUtils
