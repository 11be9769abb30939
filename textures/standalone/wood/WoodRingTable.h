// The ring table of TexWood: the outer radius of each growth ring, the
// running sum of ring steps that widen with the ring's index and the age,
// each scaled by a random multiplier about 1 (spread by the randomness).
// The random numbers come from the 48-bit linear congruential generator of
// the drand48 family (multiplier 25214903917, addend 11), its state mixed
// at each step with the high word of a sine, from a fixed start; so the
// table is a pure function of its parameters, the same in every frame,
// run and thread. The sums are formed in double precision.
#pragma once
#include <cstdint>

namespace TUtils {

// The next state of the generator (48 bits) and its number in [0, 1) (the
// state's upper 30 bits, rounded to single precision).
uint64_t woodRandomStart();
uint64_t woodRandomNext(uint64_t state);
float woodRandomValue(uint64_t state);

// Fills table[0 .. n - 1].
void buildWoodRings(float* table, int n, float layerSize, float randomness, float age);

}  // namespace TUtils
