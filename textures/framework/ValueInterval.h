// Interval arithmetic for compositing textures that write their blend
// formulas once, as templates over the number type: with float they give
// the colour at a point, with ValueInterval an interval that holds every
// colour the same formula gives over intervals of inputs (the texture's
// bounds). Every operation returns the hull of its results over the
// argument intervals; a comparison that the intervals do not settle is
// `maybe`, and `choose` then takes both branches' hull. Correlated
// arguments (x and x again) are treated as independent, so the bounds hold
// the values but may be wider than they.
//
// Threads: pure functions and value types.
#pragma once
#include "framework/base/Vector.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

struct ValueInterval {
  float lo = 0, hi = 0;
  ValueInterval() = default;
  ValueInterval(float v) : lo(v), hi(v) {}  // NOLINT: a number is the interval of itself
  ValueInterval(float l, float h) : lo(std::min(l, h)), hi(std::max(l, h)) {}
};

inline ValueInterval hull(const ValueInterval& a, const ValueInterval& b) {
  return ValueInterval(std::min(a.lo, b.lo), std::max(a.hi, b.hi));
}
inline ValueInterval operator+(const ValueInterval& a, const ValueInterval& b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline ValueInterval operator-(const ValueInterval& a, const ValueInterval& b) { return {a.lo - b.hi, a.hi - b.lo}; }
inline ValueInterval operator*(const ValueInterval& a, const ValueInterval& b) {
  const float p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
  return {*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
}
inline ValueInterval operator/(const ValueInterval& a, float d) { return {a.lo / d, a.hi / d}; }
inline ValueInterval operator*(float a, const ValueInterval& b) { return ValueInterval(a) * b; }
inline ValueInterval operator*(const ValueInterval& a, float b) { return a * ValueInterval(b); }

// min, max and abs on floats and intervals alike (the float forms are std's).
inline float minOf(float a, float b) { return std::min(a, b); }
inline float maxOf(float a, float b) { return std::max(a, b); }
inline float absOf(float a) { return std::fabs(a); }
inline ValueInterval minOf(const ValueInterval& a, const ValueInterval& b) {
  return {std::min(a.lo, b.lo), std::min(a.hi, b.hi)};
}
inline ValueInterval maxOf(const ValueInterval& a, const ValueInterval& b) {
  return {std::max(a.lo, b.lo), std::max(a.hi, b.hi)};
}
inline ValueInterval absOf(const ValueInterval& a) {
  if (a.lo >= 0) return a;
  if (a.hi <= 0) return {-a.hi, -a.lo};
  return {0, std::max(-a.lo, a.hi)};
}

// The answer of a comparison: settled either way, or not settled by intervals.
enum class Truth { no, yes, maybe };

inline Truth isLess(float x, float c) { return x < c ? Truth::yes : Truth::no; }
inline Truth isLess(const ValueInterval& x, float c) {
  return x.hi < c ? Truth::yes : x.lo >= c ? Truth::no : Truth::maybe;
}
inline Truth isAtLeast(float x, float y) { return x >= y ? Truth::yes : Truth::no; }
inline Truth isAtLeast(const ValueInterval& x, const ValueInterval& y) {
  return x.lo >= y.hi ? Truth::yes : x.hi < y.lo ? Truth::no : Truth::maybe;
}
inline Truth either(Truth a, Truth b) {
  if (a == Truth::yes || b == Truth::yes) return Truth::yes;
  return a == Truth::maybe || b == Truth::maybe ? Truth::maybe : Truth::no;
}

// ifYes when t is yes, ifNo when no, their hull when it may be either.
inline float choose(Truth t, float ifYes, float ifNo) { return t == Truth::yes ? ifYes : ifNo; }
inline ValueInterval choose(Truth t, const ValueInterval& ifYes, const ValueInterval& ifNo) {
  return t == Truth::yes ? ifYes : t == Truth::no ? ifNo : hull(ifYes, ifNo);
}

// The hard-light mix of the compositing nodes: 2xy below x = 0.5, else
// 1 - 2 (1 - x)(1 - y).
template <class T>
T hardMix(const T& x, const T& y) {
  return choose(isLess(x, 0.5f), T(2) * x * y, T(1) - T(2) * (T(1) - x) * (T(1) - y));
}

// Four channels (r, g, b, a) of a number type.
template <class T>
struct Channels4 {
  T c[4];
  T& operator[](int i) { return c[i]; }
  const T& operator[](int i) const { return c[i]; }
};

inline Channels4<float> channelsOf(const AColor& a) { return {{a.color.r, a.color.g, a.color.b, a.alpha}}; }
inline AColor colorOf(const Channels4<float>& c) { return AColor(c[0], c[1], c[2], c[3]); }
// The intervals from bound colours lo and hi, channel by channel.
inline Channels4<ValueInterval> channelsOf(const AColor& lo, const AColor& hi) {
  const Channels4<float> l = channelsOf(lo), h = channelsOf(hi);
  return {{ValueInterval(l[0], h[0]), ValueInterval(l[1], h[1]), ValueInterval(l[2], h[2]), ValueInterval(l[3], h[3])}};
}
inline void boundsOf(const Channels4<ValueInterval>& c, AColor& lo, AColor& hi) {
  lo = AColor(c[0].lo, c[1].lo, c[2].lo, c[3].lo);
  hi = AColor(c[0].hi, c[1].hi, c[2].hi, c[3].hi);
}

}  // namespace TUtils
