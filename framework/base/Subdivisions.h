// The sample count that a "subdivs" parameter asks for: the square of the
// subdivisions, as every sampler of the system counts them. The square is
// taken of at most maxSubdivs subdivisions, whose square is the largest an
// int holds: a larger count (65,536 subdivisions) wrapped to 0 or a negative
// count without a word, where it asks for the most samples. A negative
// count squares as before. Any thread; no state.
//
// A plug-in's `subdivs` parameter takes at most maxSampleSubdivs either way
// (boundedSubdivs in platform/core/TeskRenderer.h warns and takes the most),
// which its description says (sampleSubdivsText).
#pragma once

#include <string>

namespace TUtils {

constexpr int maxSubdivs = 46340;  // 46340^2 = 2,147,395,600 < 2^31

// The most subdivisions a sampling parameter takes: its square, about a
// million samples at one shading point, is past what any picture needs,
// where the square of maxSubdivs asked for two billion.
constexpr int maxSampleSubdivs = 1024;

// The description of such a parameter (one text for all, with the bound).
inline const char* sampleSubdivsText() {
  static const std::string text = "Subdivisions of the samples (the sample count is their square); at most " +
                                  std::to_string(maxSampleSubdivs) + ", a larger value is taken as " +
                                  std::to_string(maxSampleSubdivs);
  return text.c_str();
}

inline int squaredSubdivs(int subdivs) {
  const int s = subdivs >= 0 ? (subdivs < maxSubdivs ? subdivs : maxSubdivs)
                             : (subdivs > -maxSubdivs ? -subdivs : maxSubdivs);
  return s * s;
}

}  // namespace TUtils
