// ZanbarNoise: the scalar noises of the Zanbar wood map. Simplex noise in
// one, two and four dimensions, improved gradient noise in three and four,
// two smoothsteps and a four-octave grain. Single precision; every function
// is pure over two constant tables, needs no initialisation and may run on
// any number of threads at once. The noises are signed and centred on zero
// (callers remap); each repeats every 256 units along every axis.
//
// Separate from the framework's shared Perlin noise: its own permutation
// table and gradient sets.
#pragma once
#include "framework/base/Vector.h"

#include <cstdint>

namespace TUtils {
namespace ZanbarNoise {

// Perlin's reference permutation of 0..255, twice (perm[i + 256] == perm[i]),
// so a table value plus a lattice coordinate plus one needs no wrap.
extern const uint8_t perm[512];
// The ranks of x, y, z, w for the 64 comparison patterns of 4D simplex
// noise; the 40 patterns that describe no ordering hold (0, 0, 0, 0).
extern const uint8_t simplexRanks[64][4];

// t^2 (3 - 2t), unclamped.
float smoothCubic(float t);
// 0 below edge0, 1 above edge1, the cubic between; a step (0 below, 1 at
// and above) when the edges meet.
float smoothStep(float x, float edge0, float edge1);

float simplex1(float x);
float simplex2(float x, float y);
float perlin3(float x, float y, float z);
float perlin4(float x, float y, float z, float w);
float simplex4(float x, float y, float z, float w);
// A grain value in [0, 1]: the smoothstep from 1 - strength to 1 of a
// four-octave sum of perlin3 at the point (z twenty times slower).
float grain(const Vector& point, float strength, float frequency);

// The gradient dot products chosen by a hash byte.
float grad3(int hash, float x, float y, float z);
float grad4(int hash, float x, float y, float z, float w);

// The lattice floor: a negative whole number lands in the cell below it
// (fastFloor(-1.0f) == -2, fraction 1).
inline int fastFloor(float t) { return t < 0 ? int(t) - 1 : int(t); }

}  // namespace ZanbarNoise
}  // namespace TUtils
