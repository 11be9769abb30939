// The shared Perlin noise: its fixed tables, zeros at the lattice, the period
// of 256, the gradient at a lattice point (the analytic derivative there is
// that corner's gradient, which checks the corner hashing), and points far
// outside the 32-bit range or not finite.
#include "textures/framework/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

class PerlinNoiseTest : public ::testing::Test {
protected:
  PerlinNoise perlin;
  NoiseParams params{1};
  double at(double x, double y, double z) const { return perlin.noise(params, x, y, z); }
  const PerlinNoise::Gradient& gradientOf(int i, int j, int k) const {
    auto wrap = [](int v) { return ((v % 256) + 256) % 256; };
    const int* P = perlin.permutation;
    return perlin.gradients[wrap(P[wrap(P[wrap(k)] + wrap(j))] + wrap(i))];
  }
};

TEST_F(PerlinNoiseTest, TablesAreFixed) {
  // The first sixteen entries are those the GLSL machine's noise fixes too.
  const int first[] = {160, 255, 147, 103, 61, 86, 90, 116, 230, 19, 104, 70, 225, 173, 32, 169};
  for (int i = 0; i < 16; i++) EXPECT_EQ(perlin.permutation[i], first[i]) << i;
  const int last[] = {180, 96, 136, 128};
  for (int i = 0; i < 4; i++) EXPECT_EQ(perlin.permutation[252 + i], last[i]) << i;
  struct Entry {
    int index;
    float x, y, z;
  };
  const Entry quoted[] = {{0, -0.215150f, -0.946627f, -0.240017f},
                          {1, -0.779977f, -0.409386f, -0.473328f},
                          {2, 0.498366f, -0.800667f, 0.332512f},
                          {255, 0.707417f, 0.644714f, 0.289663f}};
  for (const Entry& e : quoted) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(perlin.gradients[e.index].x, e.x);
    EXPECT_EQ(perlin.gradients[e.index].y, e.y);
    EXPECT_EQ(perlin.gradients[e.index].z, e.z);
  }
  std::vector<int> seen(256, 0);
  for (int v : perlin.permutation) {
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 256);
    seen[size_t(v)]++;
  }
  for (int i = 0; i < 256; i++) EXPECT_EQ(seen[size_t(i)], 1) << i;
  for (int i = 0; i < 256; i++) {
    const auto& g = perlin.gradients[i];
    EXPECT_NEAR(std::sqrt(double(g.x) * g.x + double(g.y) * g.y + double(g.z) * g.z), 1.0, 1e-6) << i;
  }
}

TEST_F(PerlinNoiseTest, ZeroOnTheLattice) {
  struct Case {
    const char* label;
    float frequency;
    double x, y, z;
  };
  const Case cases[] = {
      {"origin", 1, 0, 0, 0},          {"origin at frequency 7.3", 7.3f, 0, 0, 0},
      {"positive corner", 1, 3, 17, 250}, {"negative corner", 1, -1, -256, -3},
      {"half at frequency 2", 2, 0.5, 0.5, 0.5}, {"beyond one period", 1, 1000, -700, 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    params.frequency = c.frequency;
    EXPECT_EQ(at(c.x, c.y, c.z), 0.0);
  }
}

// Points on a grid of 1/1024, so that the shifted coordinates are exact in
// single precision too.
TEST_F(PerlinNoiseTest, RepeatsEvery256AlongEachAxis) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> u(-40 * 1024, 40 * 1024);
  for (int n = 0; n < 200; n++) {
    const double x = u(rng) / 1024.0, y = u(rng) / 1024.0, z = u(rng) / 1024.0;
    const double v = at(x, y, z);
    EXPECT_NEAR(at(x + 256, y, z), v, 1e-5) << x << " " << y << " " << z;
    EXPECT_NEAR(at(x, y - 256, z), v, 1e-5) << x << " " << y << " " << z;
    EXPECT_NEAR(at(x, y, z + 512), v, 1e-5) << x << " " << y << " " << z;
  }
}

// Near a lattice point only that corner counts (the fade has zero slope at
// the cell's faces), so the central difference there is its gradient.
TEST_F(PerlinNoiseTest, SlopeAtALatticePointIsThatCornersGradient) {
  const int corners[][3] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, -9}, {255, 0, 128}, {12, -200, 77}};
  const double h = 1.0 / 256;  // exact beside the corners in single precision
  for (const auto& c : corners) {
    SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
    const auto& g = gradientOf(c[0], c[1], c[2]);
    const double x = c[0], y = c[1], z = c[2];
    EXPECT_NEAR((at(x + h, y, z) - at(x - h, y, z)) / (2 * h), g.x, 1e-3);
    EXPECT_NEAR((at(x, y + h, z) - at(x, y - h, z)) / (2 * h), g.y, 1e-3);
    EXPECT_NEAR((at(x, y, z + h) - at(x, y, z - h)) / (2 * h), g.z, 1e-3);
  }
}

// Beyond the 32-bit range the cell is still found (and wrapped); a point
// that is not finite gives 0.
TEST_F(PerlinNoiseTest, FarAndNonFinitePoints) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    double x, y, z;
    bool zero;
  };
  const Case cases[] = {
      {"far lattice point", 4294967296.0 * 8, -1e12, 3e15, true},
      {"far with fractions", 5e9 + 0.25, 0.5, -0.75, false},
      {"infinite", inf, 0.5, 0.5, true},
      {"not a number", 0.5, nan, 0.5, true},
      {"beyond the single-precision range", 1e39, 0.5, 0.5, true},
  };
  params.frequency = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const double v = at(c.x, c.y, c.z);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), 2.0);
    if (c.zero) {
      EXPECT_EQ(v, 0.0);
    }
  }
  // A point far out repeats the pattern of its wrapped cell (2^40 and 2^33
  // are multiples of 256, exact in float).
  EXPECT_EQ(at(1099511627776.0, 0.25, 0.75), at(0, 0.25, 0.75));
  EXPECT_EQ(at(0.25, -8589934592.0, 0.75), at(0.25, 0, 0.75));
}

}  // namespace
