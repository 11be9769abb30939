// The spline tests' shared helper: a spline given the values of its keys
// (their D, in order), its coefficients computed from them. No state.
#pragma once
#include "textures/standalone/cspline/CSpline.h"

#include <cstddef>
#include <vector>

namespace TUtils::Testing {

inline void fill(CSpline& s, const std::vector<float>& values) {
  s.setCount(int(values.size()));
  for (std::size_t i = 0; i < values.size(); i++) s.keys[i].D = values[i];
  s.computeCoefficients();
}

}  // namespace TUtils::Testing
