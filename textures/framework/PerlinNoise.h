// The shared gradient noise of the textures: fixed gradient and permutation
// tables (the same ones go to the real-time side, so both draw one pattern)
// and the noise function over them, with the NoiseParams record its users
// carry. The tables never change after construction; noise only reads them
// and runs on every render thread at once, without locks or allocation.
#pragma once

namespace TUtils {

// The noise record of a texture, ten fields in a fixed order (the order the
// real-time source writes them out in). Only `frequency` is read here; the
// fractal sums of the textures read the others: each octave's weight is
// divided by `gainDivisor` and multiplied by `gainMultiplier`, its
// frequency multiplied by `lacunarity`, over `octaveCount` octaves; `type`
// picks the sum's kind, `absolute` folds each octave; the point is scaled
// by `coordinateScale` first and the sum by the two output factors.
struct NoiseParams {
  float gainDivisor, gainMultiplier, lacunarity;
  float frequency;  // noise multiplies its input point by it
  float outputFactor1;
  int octaveCount, type;
  float coordinateScale, outputFactor2;
  int absolute;
  // init non-zero: the defaults (1, 1, 2, 1, 1, 3, 1, 1, 1, 0); zero: untouched.
  explicit NoiseParams(int init) {
    if (!init) return;
    gainDivisor = 1.0f, gainMultiplier = 1.0f, lacunarity = 2.0f, frequency = 1.0f, outputFactor1 = 1.0f;
    octaveCount = 3, type = 1;
    coordinateScale = 1.0f, outputFactor2 = 1.0f;
    absolute = 0;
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
