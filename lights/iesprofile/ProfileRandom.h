// The beam analysis's own pseudo-random numbers: a 48-bit linear
// congruential state stirred with a sine, so that a profile's analysis gives
// the same result on every run and every machine. One generator per caller;
// no shared state.
//   state    64-bit signed; the low 48 bits carry the value
//   scratch  a double-precision working word
#pragma once
#include <cstdint>

namespace TUtils {

struct ProfileRandom {
  int64_t state = 0;
  double scratch = 0;

  // state = s (sign-extended), then one step whose output is dropped.
  void seed(int32_t s);
  // One step, then the top 30 of the 48 bits as a float in [0, 1].
  float next();

private:
  void step();
};

}  // namespace TUtils
