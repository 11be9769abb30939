// The curves of the Softimage-style procedurals, against values formed here
// from the standard library: the wood's grain curve K against the standard
// normal distribution function (from std::erfc) at its 37 points, its
// symmetry about (0, 0.5) over 10^4 points; the rock's weight D over a sweep
// of r, monotone and within [0, 1], continuous at r = 0, and its hard step.
#include "textures/xsistyle/texRock.h"
#include "textures/xsistyle/xsiWoodGrain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(XSIWoodGrain, CurveIsThePhiTableToFourDecimals) {
  for (int i = 0; i < woodGrainCurveSize; i++) {
    SCOPED_TRACE(i);
    // K at the table's point i / 36 of [0, 1] is Phi(i / 10), rounded.
    EXPECT_NEAR(woodGrainK(i / 36.0), phi(i / 10.0), 0.5e-4 + 1e-7);
    EXPECT_NEAR(woodGrainCurve[i], phi(i / 10.0), 0.5e-4 + 1e-7);
  }
  EXPECT_EQ(woodGrainK(0), 0.5f);
  EXPECT_EQ(woodGrainK(1), woodGrainCurve[woodGrainCurveSize - 1]);
  EXPECT_EQ(woodGrainK(7), woodGrainCurve[woodGrainCurveSize - 1]);
  EXPECT_FLOAT_EQ(woodGrainK(-7), 1 - woodGrainCurve[woodGrainCurveSize - 1]);
}

TEST(XSIWoodGrain, OddAboutHalfAndMonotone) {
  const int n = 10000;
  float previous = -1;
  for (int k = 0; k <= n; k++) {
    const double u = -1.2 + 2.4 * k / n;
    const float K = woodGrainK(u);
    EXPECT_NEAR(K, 1.0f - woodGrainK(-u), 1e-6f) << u;
    // Between the table's points the curve is Phi(3.6 u) to the rounding
    // and the chord's sag (h^2 / 8 max |Phi''| = 3e-4 for steps h of 0.1).
    const double tail = phi(3.6 * std::fmin(std::fabs(u), 1.0));
    EXPECT_NEAR(K, u >= 0 ? tail : 1 - tail, 4e-4) << u;
    EXPECT_GE(K, previous) << u;
    previous = K;
  }
}

TEST(XSIRockWeight, MonotoneInTheUnitRangeAndContinuousAtZero) {
  for (float c : {0.05f, 0.3f, 1.0f, 4.0f}) {
    SCOPED_TRACE(c);
    float previous = 0;
    for (int k = 0; k <= 4000; k++) {
      const float r = -2 + k / 1000.0f;
      const float d = texRock::weight(r, c, false);
      EXPECT_GE(d, 0.0f) << r;
      EXPECT_LE(d, 1.0f) << r;
      EXPECT_GE(d, previous) << r;
      previous = d;
    }
    EXPECT_FLOAT_EQ(texRock::weight(0, c, false), 0.5f);
    // Both sides leave 0.5 with the slope 0.5 / c.
    EXPECT_NEAR(texRock::weight(1e-6f, c, false), 0.5f, 0.6e-6f / c);
    EXPECT_NEAR(texRock::weight(-1e-6f, c, false), 0.5f, 0.6e-6f / c);
    // Symmetric about (0, 0.5): the second colour's weight at r is the first's at -r.
    EXPECT_NEAR(texRock::weight(0.3f, c, false), 1 - texRock::weight(-0.3f, c, false), 1e-6f);
  }
  EXPECT_EQ(texRock::weight(1e-6f, 0, true), 1.0f);
  EXPECT_EQ(texRock::weight(0, 0, true), 0.0f);
  EXPECT_EQ(texRock::weight(-0.4f, 0, true), 0.0f);
}

}  // namespace
