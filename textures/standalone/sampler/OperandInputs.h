// What the library's textures share: the bare output part; an input's value, bounds and bump
// vector with the stand-by value an unconnected input takes, and the
// interval arithmetic their bounds follow. A divisor closer to 0 than
// smallestDivisor divides to 0, and a divisor range that holds 0 gives the
// range (-unboundedRange, unboundedRange): no value or bound is inf or NaN.
// Stateless; any thread.
#pragma once
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace TUtils::samplerinfo {

// An output texture of the bare kind: one texture part of its owner, with
// no plug-in of its own (so the core finds no real-time writer for it).
template <class Part>
struct BareOutput : Part {
  PluginBase* getPlugin() override { return nullptr; }
};

// The real-time part of an output of the plug-in-like kind: a member of
// the output (so that the output converts to one interface part only),
// whose plug-in is the output and whose writer is the output's writeRT.
template <class Owner>
struct OutputRTPart : RTTexInterface {
  explicit OutputRTPart(Owner* owner) : owner(owner) {}
  PluginBase* getPlugin() override { return owner; }
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override {
    return owner->writeRT(*this, output, varName, target, source, data);
  }
  Owner* owner;
};

// The bump vector of an output without one.
inline const Vector noBump(0, 0, 0);

inline constexpr float smallestDivisor = 1e-6f;
inline constexpr float unboundedRange = 1e18f;

struct Interval {
  float lo = 0, hi = 0;
  static Interval of(std::initializer_list<float> ends) {
    return {std::min(ends), std::max(ends)};
  }
};

inline Interval operator+(Interval a, Interval b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Interval operator-(Interval a, Interval b) { return {a.lo - b.hi, a.hi - b.lo}; }
inline Interval operator*(Interval a, Interval b) {
  return Interval::of({a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi});
}
inline Interval operator/(Interval a, Interval b) {
  if (b.lo <= 0 && b.hi >= 0) return {-unboundedRange, unboundedRange};
  return Interval::of({a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi});
}
// a / b, 0 for a divisor closer to 0 than smallestDivisor.
inline float guardedDivide(float a, float b) { return std::fabs(b) < smallestDivisor ? 0.0f : a / b; }

// A float input: its value, range and bump vector, `standBy` when unconnected.
struct FloatInput {
  TextureFloatInterface* tex = nullptr;
  float value(TeskContext& rc, float standBy) const { return tex ? tex->getTexFloat(rc) : standBy; }
  Interval range(float standBy) const {
    Interval r{standBy, standBy};
    if (tex) tex->getTexFloatBounds(r.lo, r.hi);
    return r;
  }
  Vector bump(TeskContext& rc) const { return tex ? tex->getTexBump(rc) : Vector(0, 0, 0); }
};

}  // namespace TUtils::samplerinfo
