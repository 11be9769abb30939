// What the tests of the compositing textures share: a stack of the test's
// own constant layers (Source), filled at random inside random bounds, the
// Porter-Duff over operator written out independently of any texture, and
// the check that a colour lies within bounds.
#pragma once
#include "textures/framework/tests/TextureSource.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace textest {

// Premultiplied colours (r a, g a, b a, a) composited bottom to top with
// over: P = L + (1 - L.a) P, from transparent black, in double precision.
struct PremultipliedOver {
  double c[4] = {0, 0, 0, 0};
  void add(const double layer[4]) {
    const double keep = 1 - layer[3];
    for (int k = 0; k < 4; k++) c[k] = layer[k] + keep * c[k];
  }
};

struct LayerStack {
  std::deque<Source> layers;  // stable addresses
  std::mt19937 rng;
  explicit LayerStack(unsigned seed) : rng(seed) {}

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  Source& add() { return layers.emplace_back(); }
  // Random bounds per channel, inside [lo, hi] (alpha inside [alphaLo, alphaHi]).
  void randomBounds(Source& s, float lo, float hi, float alphaLo, float alphaHi) {
    float a[4], b[4];
    for (int k = 0; k < 4; k++) {
      const float l = k < 3 ? lo : alphaLo, h = k < 3 ? hi : alphaHi;
      a[k] = uniform(l, h), b[k] = uniform(l, h);
      if (a[k] > b[k]) std::swap(a[k], b[k]);
    }
    s.lo = AColor(a[0], a[1], a[2], a[3]);
    s.hi = AColor(b[0], b[1], b[2], b[3]);
  }
  // A colour inside the source's bounds, its ends included now and then.
  void randomColorInside(Source& s) {
    const float l[4] = {s.lo.color.r, s.lo.color.g, s.lo.color.b, s.lo.alpha};
    const float h[4] = {s.hi.color.r, s.hi.color.g, s.hi.color.b, s.hi.alpha};
    float v[4];
    for (int k = 0; k < 4; k++) {
      const int end = std::uniform_int_distribution<int>(0, 5)(rng);
      v[k] = end == 0 ? l[k] : end == 1 ? h[k] : uniform(l[k], h[k]);
    }
    s.color = AColor(v[0], v[1], v[2], v[3]);
  }
};

// c within [lo, hi] channel by channel, tol relative to the bounds' size.
inline ::testing::AssertionResult withinBounds(const AColor& c, const AColor& lo, const AColor& hi) {
  const float v[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
  const float l[4] = {lo.color.r, lo.color.g, lo.color.b, lo.alpha};
  const float h[4] = {hi.color.r, hi.color.g, hi.color.b, hi.alpha};
  for (int k = 0; k < 4; k++) {
    const float tol = 1e-5f * (1 + std::max(std::fabs(l[k]), std::fabs(h[k])));
    if (!(v[k] >= l[k] - tol && v[k] <= h[k] + tol))
      return ::testing::AssertionFailure() << "channel " << k << ": " << v[k] << " outside " << l[k] << " .. " << h[k];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace textest
