// The operations of the Softimage-style basic-math nodes (add, subtract,
// multiply, divide with 0 for a divisor below 1e-6 in size, minimum,
// maximum) on floats, and intervals that hold their values over intervals
// of arguments: the four corners for all but a divisor interval that
// reaches into (-1e-6, 1e-6), where the quotient is unbounded (or 0 when
// the whole interval lies inside). Also the interval sum, difference,
// product and quotient the range remapper's bounds are made of.
//
// Threads: pure functions.
#pragma once
#include "textures/framework/ColorBounds.h"

#include <algorithm>
#include <cmath>

namespace TUtils::xsimath {

enum MathOp { opNone = -1, opAdd, opSubtract, opMultiply, opDivide, opMinimum, opMaximum };
inline constexpr int opCount = 6;
inline constexpr float smallestDivisor = 1e-6f;

inline float apply(int op, float x, float y) {
  switch (op) {
    case opAdd: return x + y;
    case opSubtract: return x - y;
    case opMultiply: return x * y;
    case opDivide: return std::fabs(y) < smallestDivisor ? 0.0f : x / y;
    case opMinimum: return std::min(x, y);
    case opMaximum: return std::max(x, y);
    default: return 0;
  }
}

struct Interval {
  float lo, hi;
};

// [min, max] of f at the four corners, in the order (lo, lo), (lo, hi),
// (hi, lo), (hi, hi).
template <class F>
Interval corners(const Interval& x, const Interval& y, F f) {
  const float v[4] = {f(x.lo, y.lo), f(x.lo, y.hi), f(x.hi, y.lo), f(x.hi, y.hi)};
  Interval r{v[0], v[0]};
  for (float a : v) r.lo = std::min(r.lo, a), r.hi = std::max(r.hi, a);
  return r;
}

// An interval holding op(x, y) for every x in `x` and y in `y`.
inline Interval applyBounds(int op, const Interval& x, const Interval& y) {
  if (op == opNone) return {0, 0};
  if (op == opDivide) {
    if (y.lo > -smallestDivisor && y.hi < smallestDivisor) return {0, 0};
    if (!(y.lo >= smallestDivisor || y.hi <= -smallestDivisor)) return {-unbounded, unbounded};
  }
  return corners(x, y, [op](float a, float b) { return apply(op, a, b); });
}

inline Interval operator+(const Interval& a, const Interval& b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Interval operator-(const Interval& a, const Interval& b) { return {a.lo - b.hi, a.hi - b.lo}; }
inline Interval operator*(const Interval& a, const Interval& b) {
  return corners(a, b, [](float x, float y) { return x * y; });
}
// a / b for a divisor interval that does not hold 0.
inline Interval operator/(const Interval& a, const Interval& b) {
  return corners(a, b, [](float x, float y) { return x / y; });
}

inline Interval hull(const Interval& a, const Interval& b) {
  return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

}  // namespace TUtils::xsimath
