// The Maya-style random tables and lattice noises, linked in: the lookups'
// edge cases as a table; the tables' shape and spread; the lattice against
// what a quadratic B-spline must do whatever its nodes (reproduce linear
// data shifted by half a cell, keep a constant, weigh 1/2, 1/2, 0 at a
// node); continuity of the noise and its slope across cell faces; the
// noise's range and its spread against the value the spline's weights give
// for independent uniform nodes.
#include "textures/mayastyle/MayaNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

constexpr int nodes3D = mayaLatticeSize * mayaLatticeSize * mayaLatticeSize;

TEST(MayaRandom, IndexCases) {
  const float* t = mayaRandomTable;
  struct Case {
    const char* label;
    int index;
    int entry;
  } cases[] = {
      {"-5 reads entry 5", -5, 5},
      {"65534 is the last entry read", 65534, 65534},
      {"65535 reads entry 0", 65535, 0},
      {"70000 reads entry 4465", 70000, 4465},
      {"-70000 as 70000", -70000, 4465},
      {"the most positive index", INT32_MAX, int(int64_t(INT32_MAX) % 65535)},
      {"the most negative index: its absolute value in 64 bits", INT32_MIN, int((int64_t(1) << 31) % 65535)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(mayaRandom(c.index), double(t[c.entry]));
  }
  EXPECT_EQ(mayaRandom(-5), mayaRandom(5));
}

TEST(MayaRandom, TheVariableChoosesTheTable) {
  struct Case {
    const char* label;
    const char* text;
    bool old;
  } cases[] = {
      {"not set", nullptr, false}, {"0", "0", false},  {"a word", "no", false},
      {"empty", "", false},        {"1", "1", true},   {"-1", "-1", true},
      {"12abc reads as 12", "12abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(mayaRandomTableFor(c.text), c.old ? mayaOldRandomTable() : mayaDefaultRandomTable());
  }
  EXPECT_NE(mayaDefaultRandomTable(), mayaOldRandomTable());
}

// Each table: 65535 millionths in [-1, 1], spread evenly, then 65 zeros;
// the two tables are different sequences.
TEST(MayaRandom, TablesHaveTheirShape) {
  for (const float* t : {mayaDefaultRandomTable(), mayaOldRandomTable()}) {
    SCOPED_TRACE(t == mayaDefaultRandomTable() ? "default table" : "old table");
    int bins[10] = {};
    double sum = 0;
    for (int i = 0; i < mayaRandomCount; i++) {
      ASSERT_GE(t[i], -1.0f);
      ASSERT_LE(t[i], 1.0f);
      const double millionths = double(t[i]) * 1e6;
      ASSERT_NEAR(millionths, std::round(millionths), 0.1) << "entry " << i;
      bins[std::min(9, int((t[i] + 1) * 5))]++;
      sum += t[i];
    }
    for (int i = mayaRandomCount; i < mayaRandomTableSize; i++) ASSERT_EQ(t[i], 0.0f) << "entry " << i;
    EXPECT_NEAR(sum / mayaRandomCount, 0, 0.01);
    for (int b = 0; b < 10; b++) EXPECT_NEAR(bins[b], mayaRandomCount / 10.0, 0.05 * mayaRandomCount / 10) << b;
  }
  int same = 0;
  for (int i = 0; i < mayaRandomCount; i++) same += mayaDefaultRandomTable()[i] == mayaOldRandomTable()[i];
  EXPECT_LT(same, 100);
}

TEST(MayaNoise, CoordinateCases) {
  const double y = 0.41, z = 0.77;
  struct Case {
    const char* label;
    double a, b;  // x coordinates that read the same lattice point
    double tolerance;
  } cases[] = {
      {"period 1: 0.3 and 1.3", 0.3, 1.3, 1e-5},
      {"period 1: 0.3 and -0.7", 0.3, -0.7, 1e-5},
      {"-0.25 reads as 0.75", -0.25, 0.75, 0},
      {"2e9 reads as 0", 2e9, 0, 0},
      {"1e9 itself is a coordinate: 1e9 is whole, as 0", 1e9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(mayaNoise3D(c.a, y, z), mayaNoise3D(c.b, y, z), c.tolerance);
    EXPECT_NEAR(mayaNoise2D(c.a, y), mayaNoise2D(c.b, y), c.tolerance);
  }
}

// A point with a coordinate that is no finite float has no lattice cell: 0.
TEST(MayaNoise, NonFiniteCoordinatesGiveZero) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (const double c : {nan, inf, -inf, -1e39}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(mayaNoise3D(c, 0.2, 0.3), 0.0f);
    EXPECT_EQ(mayaNoise3D(0.2, c, 0.3), 0.0f);
    EXPECT_EQ(mayaNoise3D(0.2, 0.3, c), 0.0f);
    EXPECT_EQ(mayaNoise2D(c, 0.3), 0.0f);
    EXPECT_EQ(mayaNoise2D(0.3, c), 0.0f);
  }
  // Large negative coordinates are whole floats: cell 0, t = 0.
  EXPECT_EQ(mayaNoise3D(-1e30, 0.2, 0.3), mayaNoise3D(0, 0.2, 0.3));
}

// At a node (t = 0) the columns before and at the point weigh 1/2 each and
// the one after nothing; a lattice of one value v gives exactly v.
TEST(MayaNoise, WeightsAtANodeAndAConstantLattice) {
  std::vector<float> t(nodes3D, 0.0f);
  for (int i = 0; i < nodes3D; i++) {
    const int x = i % mayaLatticeSize;
    t[size_t(i)] = x == 4 ? 0.2f : x == 5 ? 0.6f : x == 6 ? -1.0f : 0.9f;
  }
  EXPECT_FLOAT_EQ(mayaLatticeNoise3D(t.data(), 5.0 / 32, 0.37, 0.61), 0.4f);
  EXPECT_FLOAT_EQ(mayaLatticeNoise2D(t.data(), 5.0 / 32, 0.37), 0.4f);

  std::fill(t.begin(), t.end(), 0.37f);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> any(-3, 3);
  for (int i = 0; i < 1000; i++) {
    const double x = any(gen), y = any(gen), z = any(gen);
    ASSERT_EQ(mayaLatticeNoise3D(t.data(), x, y, z), 0.37f) << x << " " << y << " " << z;
    ASSERT_EQ(mayaLatticeNoise2D(t.data(), x, y), 0.37f) << x << " " << y;
  }
}

// Nodes holding a linear function of their index read back, away from the
// wrap, as that function half a cell back: the quadratic B-spline's weights
// have the mean index i + t - 1/2.
TEST(MayaNoise, LinearNodesComeBackShiftedByHalfACell) {
  auto linear = [](double i, double j, double k) { return 0.01 * i + 0.02 * j - 0.015 * k; };
  std::vector<float> t(nodes3D);
  for (int i = 0; i < nodes3D; i++)
    t[size_t(i)] = float(linear(i % 32, (i / 32) % 32, i / 1024));
  std::mt19937 gen(11);
  // Cells 2 .. 29: the three columns around the point never wrap.
  std::uniform_real_distribution<double> inside(2.0 / 32, 30.0 / 32);
  for (int n = 0; n < 10000; n++) {
    const double x = inside(gen), y = inside(gen), z = inside(gen);
    const double fx = 32.0 * double(float(x)) - 0.5, fy = 32.0 * double(float(y)) - 0.5,
                 fz = 32.0 * double(float(z)) - 0.5;
    ASSERT_NEAR(mayaLatticeNoise3D(t.data(), x, y, z), linear(fx, fy, fz), 1e-6) << x << " " << y << " " << z;
    ASSERT_NEAR(mayaLatticeNoise2D(t.data(), x, y), linear(fx, fy, 0), 1e-6) << x << " " << y;
  }
}

// Across a cell face (a coordinate at k / 32) the value does not jump and
// the slope does not kink: the values just either side agree, and so do
// the one-sided differences 1% of a cell long, each within 1e-3 of the
// noise's range of 2.
TEST(MayaNoise, ValueAndSlopeAreContinuousAcrossCellFaces) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> any(0, 1);
  std::uniform_int_distribution<int> face(0, 31), axis(0, 2);
  const double tiny = std::ldexp(1.0, -22), h = 0.01 / 32, range = 2;
  for (int n = 0; n < 10000; n++) {
    double p[3] = {any(gen), any(gen), any(gen)};
    const int a = axis(gen);
    p[a] = face(gen) / 32.0;
    auto at = [&](double d) {
      double q[3] = {p[0], p[1], p[2]};
      q[a] += d;
      return double(mayaNoise3D(q[0], q[1], q[2]));
    };
    auto at2 = [&](double d) {
      double q[2] = {p[0], p[1]};
      if (a < 2) q[a] += d;
      return double(mayaNoise2D(q[0], q[1]));
    };
    for (const auto& f : {std::function<double(double)>(at), std::function<double(double)>(at2)}) {
      ASSERT_NEAR(f(tiny), f(-tiny), 1e-3 * range) << "jump at point " << n;
      const double left = f(0) - f(-h), right = f(h) - f(0);
      ASSERT_NEAR(left, right, 1e-3 * range) << "kink at point " << n;
    }
  }
}

// Every value lies in [-1, 1], and over many points the noise spreads as a
// weighted mean of independent uniform nodes must: variance (1/3) times
// the mean of the squared weights, 0.55 per axis (1/20 + 9/20 + 1/20).
TEST(MayaNoise, RangeAndSpread) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> any(-4, 4);
  const int n = 100000;
  double s3 = 0, q3 = 0, s2 = 0, q2 = 0;
  for (int i = 0; i < n; i++) {
    const double x = any(gen), y = any(gen), z = any(gen);
    const double v3 = mayaNoise3D(x, y, z), v2 = mayaNoise2D(x, y);
    ASSERT_LE(std::fabs(v3), 1.0);
    ASSERT_LE(std::fabs(v2), 1.0);
    s3 += v3, q3 += v3 * v3, s2 += v2, q2 += v2 * v2;
  }
  const double sd3 = std::sqrt(q3 / n - (s3 / n) * (s3 / n)), sd2 = std::sqrt(q2 / n - (s2 / n) * (s2 / n));
  EXPECT_NEAR(s3 / n, 0, 0.02);
  EXPECT_NEAR(s2 / n, 0, 0.02);
  EXPECT_NEAR(sd3, std::sqrt(0.55 * 0.55 * 0.55 / 3), 0.1 * std::sqrt(0.55 * 0.55 * 0.55 / 3));
  EXPECT_NEAR(sd2, std::sqrt(0.55 * 0.55 / 3), 0.1 * std::sqrt(0.55 * 0.55 / 3));
}

}  // namespace
