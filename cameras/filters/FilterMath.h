// What several kernels share: the single-precision pi, widened, and the
// sinc that stays 1 near 0.
#pragma once
#include <cmath>

namespace TUtils {

inline constexpr double filterPi = double(3.1415927f);

inline double sinc1(double a) { return a > 1e-6 ? std::sin(a) / a : 1.0; }

}  // namespace TUtils
