// The ring table linked in: with randomness 0 every entry is the closed
// sum (i + 1) a + b i (i + 1) / 2 of the steps a + b i, a = layer - 0.5 -
// 0.5 / (8 age), b = layer^2 (age + 1), for a table of layer sizes and
// ages; the same parameters give the same table every time; the random
// numbers spread over [0, 1) (their mean and extremes over many steps).
#include "textures/standalone/wood/WoodRingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace TUtils;

namespace {

TEST(WoodRingTable, NoRandomnessIsTheClosedSum) {
  struct Case {
    float layer, age;
  };
  const Case cases[] = {{0.05f, 20}, {0.02f, 3}, {0.5f, 100}, {1, -1}, {0.013f, 0.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " age " << c.age);
    const int n = int(std::floor(10.0f / c.layer));
    std::vector<float> table(static_cast<size_t>(n));
    buildWoodRings(table.data(), n, c.layer, 0, c.age);
    const double L = c.layer, a = L - 0.5 - 0.5 / (8.0 * c.age), b = L * L * (double(c.age) + 1);
    for (int i = 0; i < n; i++) {
      const double sum = (i + 1) * a + b * i * (i + 1) / 2.0;
      ASSERT_NEAR(table[size_t(i)], sum, 1e-5 * std::max(1.0, std::fabs(sum))) << i;
    }
  }
}

TEST(WoodRingTable, SameParametersSameTable) {
  std::vector<float> a(200), b(200);
  buildWoodRings(a.data(), 200, 0.05f, 0.5f, 20);
  buildWoodRings(b.data(), 200, 0.05f, 0.5f, 20);
  EXPECT_EQ(a, b);
  // A shorter table is the longer one's beginning.
  std::vector<float> c(50);
  buildWoodRings(c.data(), 50, 0.05f, 0.5f, 20);
  EXPECT_TRUE(std::equal(c.begin(), c.end(), a.begin()));
}

TEST(WoodRingTable, NumbersSpreadOverTheUnitInterval) {
  uint64_t s = woodRandomStart();
  double sum = 0, lo = 1, hi = 0;
  const int n = 100000;
  for (int i = 0; i < n; i++) {
    s = woodRandomNext(s);
    ASSERT_LT(s, 1ull << 48);
    const double r = woodRandomValue(s);
    ASSERT_TRUE(r >= 0 && r < 1) << i;
    sum += r, lo = std::min(lo, r), hi = std::max(hi, r);
  }
  EXPECT_NEAR(sum / n, 0.5, 0.01);
  EXPECT_LT(lo, 1e-3);
  EXPECT_GT(hi, 1 - 1e-3);
}

}  // namespace
