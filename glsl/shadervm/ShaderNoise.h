// GLSL's noise1 to noise4 (opcodes 189-192): one scalar, a three-octave sum
// of 3D gradient noise over the texture framework's shared Perlin tables,
// remapped to about -1..1; a four-component argument interpolates between
// two offset 3D slices along w. The tables are built once by vmInitialize
// and only read afterwards, by any number of threads at once; before it,
// noise is 0 and reads nothing.
#pragma once
#include <cstdint>

namespace TUtils {
class PerlinNoise;
}

namespace shadervm {

// The fixed noise record of the library (13 fields of 4 bytes, in order).
struct NoiseParams {
  float octaveDivisor = 1.0f;     // amplitude divided per octave
  float octaveMultiplier = 1.0f;  // amplitude multiplied per octave
  float lacunarity = 2.0f;        // frequency multiplier per octave
  float scale = 1.0f;             // applied to the point inside gradientNoise
  float amplitude = 1.0f;         // output amplitude (with amplitude2)
  int32_t octaves = 3;
  int32_t octaveMode = 1;  // the octaves are summed with their amplitudes
  float frequency = 1.0f;  // applied to the argument
  float amplitude2 = 1.0f;
  float unused10 = 1.0f;
  int32_t absolute = 0;  // octave values used with their sign
  float bias = 0.5f;     // the remap pivot is 1 - bias
  float cosine = 0.0f;   // no cosine shaping
};
static_assert(sizeof(NoiseParams) == 52);

// Builds the library's tables (idempotent; vmInitialize calls it).
void initNoiseTables();
// The tables vmInitialize built, or null before it.
const TUtils::PerlinNoise* noiseTables();

// The gradient noise of one point over `tables` (0 at lattice points; 0 for a non-finite point).
double gradientNoise(const TUtils::PerlinNoise& tables, const NoiseParams& params, double x, double y, double z);
// The noise value of the first n components of `components` (0 without tables).
float shaderNoise(const float* components, int n);

}  // namespace shadervm
