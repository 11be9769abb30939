// The sample count that a "subdivs" parameter asks for: the square of the
// subdivisions, as every sampler of the system counts them. The square is
// taken of at most maxSubdivs subdivisions, whose square is the largest an
// int holds: a larger count (65,536 subdivisions) wrapped to 0 or a negative
// count without a word, where it asks for the most samples. A negative
// count squares as before. Any thread; no state.
#pragma once

namespace TUtils {

constexpr int maxSubdivs = 46340;  // 46340^2 = 2,147,395,600 < 2^31

inline int squaredSubdivs(int subdivs) {
  const int s = subdivs >= 0 ? (subdivs < maxSubdivs ? subdivs : maxSubdivs)
                             : (subdivs > -maxSubdivs ? -subdivs : maxSubdivs);
  return s * s;
}

}  // namespace TUtils
