// ZanbarNoise: the tables, the lattice, the periods and the grain.
#include "textures/maxstyle/ZanbarNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace TUtils;
namespace zn = TUtils::ZanbarNoise;

namespace {

TEST(ZanbarNoiseTest, PermIsPerlinsPermutationTwice) {
  const int begin[8] = {151, 160, 137, 91, 90, 15, 131, 13};
  for (int i = 0; i < 8; i++) EXPECT_EQ(zn::perm[i], begin[i]) << i;
  EXPECT_EQ(zn::perm[253], 61);
  EXPECT_EQ(zn::perm[254], 156);
  EXPECT_EQ(zn::perm[255], 180);
  std::set<int> values;
  for (int i = 0; i < 256; i++) {
    values.insert(zn::perm[i]);
    EXPECT_EQ(zn::perm[i + 256], zn::perm[i]) << i;
  }
  EXPECT_EQ(values.size(), 256u) << "the first half is a permutation of 0..255";
}

// Every entry against the definition: the ranks of an ordering pattern, zero
// for the 40 patterns that describe none.
TEST(ZanbarNoiseTest, SimplexRanksFollowTheComparisonPattern) {
  int zeros = 0;
  for (int c = 0; c < 64; c++) {
    SCOPED_TRACE("pattern " + std::to_string(c));
    const int xy = (c >> 5) & 1, xz = (c >> 4) & 1, yz = (c >> 3) & 1, xw = (c >> 2) & 1, yw = (c >> 1) & 1,
              zw = c & 1;
    const int r[4] = {xy + xz + xw, (1 - xy) + yz + yw, (1 - xz) + (1 - yz) + zw, (1 - xw) + (1 - yw) + (1 - zw)};
    const bool ordering = std::set<int>(r, r + 4).size() == 4;
    for (int a = 0; a < 4; a++) EXPECT_EQ(zn::simplexRanks[c][a], ordering ? r[a] : 0) << "coordinate " << a;
    if (!ordering) zeros++;
  }
  EXPECT_EQ(zeros, 40);
  const struct {
    int entry;
    int ranks[4];
  } given[] = {{0, {0, 1, 2, 3}}, {1, {0, 1, 3, 2}}, {7, {1, 2, 3, 0}}, {24, {1, 2, 0, 3}}, {63, {3, 2, 1, 0}}};
  for (const auto& g : given)
    for (int a = 0; a < 4; a++) EXPECT_EQ(zn::simplexRanks[g.entry][a], g.ranks[a]) << g.entry;
}

TEST(ZanbarNoiseTest, SmoothSteps) {
  const struct {
    float x, e0, e1, want;
  } steps[] = {{0.2f, 0.3f, 1, 0}, {1.5f, 0.3f, 1, 1}, {0.65f, 0.3f, 1, 0.5f}, {0.3f, 0.3f, 1, 0},
               {1, 0.3f, 1, 1},    {0.4f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}, {0.6f, 0.5f, 0.5f, 1}};
  for (const auto& s : steps)
    EXPECT_NEAR(zn::smoothStep(s.x, s.e0, s.e1), s.want, 1e-6f) << s.x << " in " << s.e0 << ".." << s.e1;
  EXPECT_FLOAT_EQ(zn::smoothCubic(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(zn::smoothCubic(2.0f), -4.0f);
  EXPECT_FLOAT_EQ(zn::smoothCubic(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(zn::smoothCubic(1.0f), 1.0f);
}

TEST(ZanbarNoiseTest, FastFloorPutsNegativeWholesInTheCellBelow) {
  EXPECT_EQ(zn::fastFloor(-1.0f), -2);
  EXPECT_EQ(zn::fastFloor(-0.5f), -1);
  EXPECT_EQ(zn::fastFloor(0.0f), 0);
  EXPECT_EQ(zn::fastFloor(2.75f), 2);
  // -1.0 as fraction 1 of cell -2 gives the value the lattice point has from
  // the right: the noises are continuous there.
  EXPECT_NEAR(zn::perlin3(-1.0f, 0.3f, 0.7f), zn::perlin3(-1.0f + 1e-5f, 0.3f, 0.7f), 1e-4f);
  EXPECT_NEAR(zn::perlin4(-1.0f, 0.3f, 0.7f, -2.0f), zn::perlin4(-1.0f + 1e-5f, 0.3f, 0.7f, -2.0f + 1e-5f), 1e-4f);
  EXPECT_FLOAT_EQ(zn::simplex1(-1.0f), 0.0f);
}

struct Noise {
  const char* name;
  std::function<float(float, float, float, float)> f;
  int dims;
};

const std::vector<Noise>& noises() {
  static const std::vector<Noise> all = {
      {"simplex1", [](float x, float, float, float) { return zn::simplex1(x); }, 1},
      {"simplex2", [](float x, float y, float, float) { return zn::simplex2(x, y); }, 2},
      {"perlin3", [](float x, float y, float z, float) { return zn::perlin3(x, y, z); }, 3},
      {"perlin4", [](float x, float y, float z, float w) { return zn::perlin4(x, y, z, w); }, 4},
      {"simplex4", [](float x, float y, float z, float w) { return zn::simplex4(x, y, z, w); }, 4},
  };
  return all;
}

TEST(ZanbarNoiseTest, GradientNoisesVanishAtLatticePoints) {
  EXPECT_FLOAT_EQ(zn::perlin3(0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(zn::perlin4(3, -2, 7, 1), 0.0f);
  for (int i = -300; i <= 300; i += 7) {
    EXPECT_FLOAT_EQ(zn::simplex1(float(i)), 0.0f) << i;
    EXPECT_FLOAT_EQ(zn::perlin3(float(i), float(-i / 3), 5.0f), 0.0f) << i;
    EXPECT_FLOAT_EQ(zn::perlin4(float(i), 2.0f, float(i / 2), -7.0f), 0.0f) << i;
  }
}

// Period 256 along every axis for the unskewed noises, below zero as
// above; fractions exact in binary so the shifted points are the same point
// of the cell. The simplex lattices of two and four dimensions are skewed:
// their period is 256 along each skewed axis, which is the axis minus
// 256 G in every coordinate (G the unskew factor), not the plain axis.
TEST(ZanbarNoiseTest, EveryNoiseRepeatsEvery256LatticeUnits) {
  const float points[][4] = {{0.375f, 1.625f, -2.25f, 3.5f}, {-3.625f, 0.125f, 5.75f, -0.875f},
                             {17.5f, -41.25f, 2.0625f, 100.8125f}};
  const float shifts[] = {256.0f, -256.0f, 512.0f};
  for (const Noise& n : noises()) {
    const std::string name = n.name;
    const float unskew = name == "simplex2" ? 0.21132487f : name == "simplex4" ? 0.1381966f : 0.0f;
    for (const auto& p : points)
      for (float s : shifts)
        for (int axis = 0; axis < n.dims; axis++) {
          SCOPED_TRACE(name + " axis " + std::to_string(axis) + " shift " + std::to_string(s));
          float q[4] = {p[0], p[1], p[2], p[3]};
          for (int k = 0; k < n.dims; k++) q[k] -= s * unskew;
          q[axis] += s;
          EXPECT_NEAR(n.f(q[0], q[1], q[2], q[3]), n.f(p[0], p[1], p[2], p[3]), unskew ? 2e-3f : 2e-5f);
        }
  }
}

// Bounded, not flat, and continuous: a wrong gradient, corner or traversal
// entry shows as a jump between neighbouring points.
TEST(ZanbarNoiseTest, NoisesAreBoundedAndContinuous) {
  std::mt19937 gen(31);
  std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
  for (const Noise& n : noises()) {
    SCOPED_TRACE(n.name);
    float lo = 1e9f, hi = -1e9f, worstJump = 0;
    for (int k = 0; k < 20000; k++) {
      const float x = coord(gen), y = coord(gen), z = coord(gen), w = coord(gen);
      const float v = n.f(x, y, z, w);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      const float e = 1e-3f;
      worstJump = std::max(worstJump, std::fabs(n.f(x + e, y - e, z + e, w - e) - v));
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.3f);
    EXPECT_GT(hi, 0.3f);
    EXPECT_LT(worstJump, 0.05f);
  }
}

// Equal coordinates make every comparison false (pattern 0): the value is
// finite and joins its neighbours of the other orderings smoothly.
TEST(ZanbarNoiseTest, Simplex4WithEqualCoordinates) {
  for (float a : {-7.3f, -1.0f, 0.0f, 0.25f, 3.7f, 128.5f}) {
    SCOPED_TRACE(a);
    const float v = zn::simplex4(a, a, a, a);
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), 1.0f);
    const float e = 1e-4f;
    EXPECT_NEAR(zn::simplex4(a + e, a, a, a), v, 5e-3f);
    EXPECT_NEAR(zn::simplex4(a, a, a, a + e), v, 5e-3f);
    EXPECT_NEAR(zn::simplex4(a, a + e, a - e, a), v, 5e-3f);
  }
}

// The four-octave sum the grain smooths, from the public noise.
float grainSum(const Vector& p, float frequency) {
  float x = p.x * frequency, y = p.y * frequency, z = p.z * frequency * 0.05f, sum = 0, amp = 1;
  for (int o = 0; o < 4; o++, x *= 2, y *= 2, z *= 2, amp *= 0.70710677f) sum += zn::perlin3(x, y, z) * amp;
  return sum;
}

TEST(ZanbarNoiseTest, GrainIsASmoothstepOfTheFractalSum) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
  int grained = 0;
  for (int k = 0; k < 5000; k++) {
    const Vector p(coord(gen), coord(gen), coord(gen));
    const float v = (grainSum(p, 5.0f) + 3.0f) / 4.0f;
    for (float strength : {0.2f, 0.5f, 1.0f}) {
      const float g = zn::grain(p, strength, 5.0f);
      EXPECT_GE(g, 0.0f);
      EXPECT_LE(g, 1.0f);
    }
    EXPECT_NEAR(zn::grain(p, 1.0f, 5.0f), zn::smoothStep(v, 0.0f, 1.0f), 1e-5f);
    const float small = zn::grain(p, 0.3f, 5.0f);
    if (v < 0.7f) EXPECT_EQ(small, 0.0f) << v;
    if (small > 0) grained++;
  }
  EXPECT_GT(grained, 0);
}

}  // namespace
