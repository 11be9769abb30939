// xsiValueNoise and its table, linked in whole. The lattice and weights are
// checked against sums the test forms from the table itself (base index
// 58,053 at the origin, 1341 more per lattice step along x); the range for
// arguments near the origin, far below the shift and beyond the 32-bit
// range; continuity of the noise and its first derivative across cell faces
// from one-sided three-point differences (exact for the quadratic pieces);
// and the table's own statistics.
#include "textures/xsistyle/xsiValueNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace TUtils;

namespace {

// Weights of the fraction 1/2: the z layers of every z = 0 call.
constexpr float half[3] = {0.125f, 0.75f, 0.125f};

// The blend of the 27 entries around base index h with the same weights on
// every axis, x innermost.
double blendAt(uint32_t h, const float (&w)[3]) {
  double sum = 0;
  for (uint32_t c = 0; c < 3; c++)
    for (uint32_t b = 0; b < 3; b++)
      for (uint32_t a = 0; a < 3; a++)
        sum += double(w[a]) * w[b] * w[c] * xsiNoiseTable[(h + 1341 * a + 719 * b + 2031 * c) % 65536];
  return sum;
}

TEST(XSIValueNoise, LatticeAndWeightsFromTheTable) {
  // At whole-number arguments every fraction is 1/2; each unit step along
  // an axis moves the base index by that axis's multiplier.
  struct Case {
    const char* label;
    float x, y, z;
    uint32_t base;
  } cases[] = {
      {"origin", 0, 0, 0, 58053},
      {"one step in x", 1, 0, 0, (58053 + 1341) % 65536},
      {"two steps in x", 2, 0, 0, (58053 + 2 * 1341) % 65536},
      {"one step back in x", -1, 0, 0, (58053 + 65536 - 1341) % 65536},
      {"one step in y", 0, 1, 0, (58053 + 719) % 65536},
      {"one step in z", 0, 0, 1, (58053 + 2031) % 65536},
      {"(3, -2, 5)", 3, -2, 5, uint32_t((58053 + 3 * 1341 - 2 * 719 + 5 * 2031) % 65536)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(xsiValueNoise(c.x, c.y, c.z), blendAt(c.base, half), 2e-7);
  }
  // A wrong base index would match only by chance: the neighbours differ.
  EXPECT_GT(std::fabs(blendAt(58053, half) - blendAt(58053 + 1341, half)), 1e-4);
}

TEST(XSIValueNoise, StaysInTheUnitIntervalAndIsFinite) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> nearOrigin(-39999.0f, 39999.0f);
  for (int i = 0; i < 100000; i++) {
    const float v = xsiValueNoise(nearOrigin(rng), nearOrigin(rng), nearOrigin(rng));
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
  // Below the shift and beyond the 32-bit range of the lattice index.
  const float far[] = {-1e6f, 3e9f, -3e9f, -39999.6f, -40000.25f, 1e30f, -1e30f,
                       std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (float a : far)
    for (float b : {0.0f, 0.3f, a}) {
      SCOPED_TRACE(testing::Message() << a << ", " << b);
      for (const float v : {xsiValueNoise(a, b, 0), xsiValueNoise(b, a, 0.7f), xsiValueNoise(0.2f, b, a)}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
      }
    }
  // Below the shift the cell is the floor: -40000.25 + 39999.5 = -0.75 lies
  // in the cell -1 at fraction 0.25.
  const float w[3] = {0.5f * 0.75f * 0.75f, 0, 0.5f * 0.25f * 0.25f};
  const float wq[3] = {w[0], 1 - w[0] - w[2], w[2]};
  double expected = 0;
  for (uint32_t c = 0; c < 3; c++)
    for (uint32_t b = 0; b < 3; b++)
      for (uint32_t a = 0; a < 3; a++)
        expected += double(wq[a]) * half[b] * half[c] *
                    xsiNoiseTable[(uint32_t(65535) * 1341 + 39999u * (719 + 2031) + 1341 * a + 719 * b + 2031 * c) %
                                  65536];
  EXPECT_NEAR(xsiValueNoise(-40000.25f, 0, 0), expected, 2e-7);
}

TEST(XSIValueNoise, NonFiniteArgumentsGiveZero) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {inf, -inf, nan}) {
    EXPECT_EQ(xsiValueNoise(bad, 0, 0), 0.0f);
    EXPECT_EQ(xsiValueNoise(0, bad, 0), 0.0f);
    EXPECT_EQ(xsiValueNoise(0, 0, bad), 0.0f);
  }
}

// Cell faces lie at arguments n + 0.5; steps of 1/256 are what the shifted
// arguments resolve near the origin. Each piece is quadratic along an axis,
// so the three-point one-sided differences give each side's derivative at
// the face, and the left piece's extrapolation gives its value there.
TEST(XSIValueNoise, ContinuousWithAContinuousDerivativeAcrossCellFaces) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> cell(-300, 300);
  std::uniform_int_distribution<int> step256(0, 255);
  const double h = 1.0 / 256;
  double worstValue = 0, worstSlope = 0;
  for (int i = 0; i < 10000; i++) {
    const int axis = i % 3;
    float p[3];
    for (float& c : p) c = float(cell(rng) + step256(rng) * h);
    p[axis] = float(cell(rng) + 0.5);
    auto at = [&](int k) {
      float q[3] = {p[0], p[1], p[2]};
      q[axis] = float(p[axis] + k * h);
      return double(xsiValueNoise(q[0], q[1], q[2]));
    };
    const double f0 = at(0);
    const double right = (-3 * f0 + 4 * at(1) - at(2)) / (2 * h);
    const double l1 = at(-1), l2 = at(-2), l3 = at(-3);
    // The left piece extrapolated to the face, and its slope there.
    const double leftValue = 3 * l1 - 3 * l2 + l3;
    const double left = (3 * leftValue - 4 * l1 + l2) / (2 * h);
    worstValue = std::max(worstValue, std::fabs(leftValue - f0));
    worstSlope = std::max(worstSlope, std::fabs(left - right));
  }
  EXPECT_LT(worstValue, 1e-4);
  EXPECT_LT(worstSlope, 1e-3);
}

TEST(XSIValueNoise, TableIsMillionthsUniformOverTheUnitInterval) {
  double sum = 0;
  int tenths[10] = {};
  for (int i = 0; i < xsiNoiseTableSize; i++) {
    const float v = xsiNoiseTable[i];
    const double k = std::round(double(v) * 1e6);
    ASSERT_GE(k, 0) << i;
    ASSERT_LE(k, 999999) << i;
    ASSERT_EQ(v, float(k / 1e6)) << "entry " << i << " is no k / 10^6";
    sum += v;
    tenths[int(k) / 100000]++;
  }
  EXPECT_NEAR(sum / xsiNoiseTableSize, 0.5, 0.005);
  const double expected = xsiNoiseTableSize / 10.0;
  for (int t = 0; t < 10; t++) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(tenths[t], expected, 0.03 * expected);
  }
}

}  // namespace
