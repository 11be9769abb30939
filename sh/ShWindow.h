// The band window that filters transfer coefficients: band l of a window of
// width h is weighted (cos(pi l / h) + 1) / 2, and the relight's filter of
// strength s for the highest band L has the width (L + 2) + (1 - s) 2 (L + 2)
// (s = 1 the narrowest, L + 2; s = 0 the widest, 3 (L + 2)). Plain functions.
#pragma once
#include <cmath>

namespace TUtils {

inline float shWindowFactor(int band, float width) { return (std::cos(3.1415927f * float(band) / width) + 1) / 2; }

inline float shWindowWidth(int highestBand, float strength) {
  const float base = float(highestBand + 2);
  return base + (1 - strength) * 2 * base;
}

}  // namespace TUtils
