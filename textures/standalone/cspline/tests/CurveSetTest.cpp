// CurveSet: the three curves are built and read as three lone splines of
// the same keys and flags would be; a gradient's colour look-up inverts the
// position curve, reads the set there and holds each channel in [0, 1]
// (past the ends: the end keys' colours).
#include "textures/standalone/cspline/CurveSet.h"
#include "textures/standalone/cspline/tests/SplineKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TUtils;
using TUtils::Testing::fill;

namespace {

const int colourFlags = CSpline::monotone | CSpline::clamped;
const int positionFlags = CSpline::monotone | CSpline::flatOutside;

struct Gradient {
  CSpline position{positionFlags};
  CurveSet colours{colourFlags};
  Gradient(const std::vector<float>& p, const std::vector<std::vector<float>>& c) {
    fill(position, p);
    colours.setCount(int(p.size()));
    for (size_t i = 0; i < p.size(); i++)
      for (int k = 0; k < CurveSet::curveCount; k++) colours.curves[k].keys[i].D = c[i][size_t(k)];
    colours.computeCoefficients();
  }
};

TEST(CurveSet, ItsCurvesAreThreeLoneSplinesOfTheSameKeysAndFlags) {
  const std::vector<std::vector<float>> keys = {{0.1f, 0.9f, 0.4f, 0.6f}, {1, 0.2f, 0.3f, 0.8f}, {-0.5f, 0, 2, 1}};
  CurveSet set(colourFlags);
  set.setCount(4);
  EXPECT_EQ(set.count(), 4);
  CSpline lone[3] = {CSpline(colourFlags), CSpline(colourFlags), CSpline(colourFlags)};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(set.curves[k].flags, colourFlags);
    for (int i = 0; i < 4; i++) set.curves[k].keys[i].D = keys[size_t(k)][size_t(i)];
    fill(lone[k], keys[size_t(k)]);
  }
  set.computeCoefficients();
  for (float t = -1; t <= 4.5f; t += 0.125f) {
    SCOPED_TRACE(t);
    float out[3];
    set.eval(t, out);
    for (int k = 0; k < 3; k++) EXPECT_EQ(out[k], lone[k].eval(t));
  }
  CurveSet empty;
  EXPECT_EQ(empty.count(), 0);
  float out[3] = {7, 7, 7};
  empty.eval(0.5f, out);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(CurveSet, AGradientsColourInvertsThePositionAndHoldsTheChannels) {
  // Positions 0.2 and 0.6; red rises 0 to 1, green falls 1 to 0, blue runs
  // from -1 to 2 (held to 0 and 1).
  const Gradient g({0.2f, 0.6f}, {{0, 1, -1}, {1, 0, 2}});
  struct Case {
    const char* label;
    float x, r, gr, b;
  } cases[] = {
      {"the first key", 0.2f, 0, 1, 0},
      {"halfway: the line's middle", 0.4f, 0.5f, 0.5f, 0.5f},
      {"a quarter: blue held at 0", 0.3f, 0.25f, 0.75f, 0},
      {"three quarters: blue held at 1", 0.5f, 0.75f, 0.25f, 1},
      {"before the first key: its colour", -3, 0, 1, 0},
      {"past the last key: its colour", 5, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    float out[3];
    g.colours.colorAt(g.position, c.x, out);
    EXPECT_NEAR(out[0], c.r, 1e-6f);
    EXPECT_NEAR(out[1], c.gr, 1e-6f);
    EXPECT_NEAR(out[2], c.b, 1e-6f);
  }
}

}  // namespace
