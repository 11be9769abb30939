// The circle constants, once for every library: single precision for shading
// code (pi and twoPi are the floats nearest to them), std::numbers::pi where
// double precision is wanted.
#pragma once
#include <numbers>

namespace TUtils {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float twoPi = 2 * pi;

}  // namespace TUtils
