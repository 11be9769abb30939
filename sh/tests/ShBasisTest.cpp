// The SH basis against its definition: orthonormal by quadrature over the
// stratified directions, each band's addition theorem and parity, the
// values the recurrence is built from, and the same functions written
// through std::assoc_legendre (an independent road); the sample directions'
// counts and strata, and the band window.
#include "sh/ShBasis.h"
#include "sh/ShBasisTable.h"
#include "sh/ShSampleDirections.h"
#include "sh/ShWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

constexpr double fourPi = 4 * std::numbers::pi;

// Three independent Gaussian components have a joint density that depends on length alone, so
// normalizing them spreads the directions evenly over the sphere with no crowding at the poles.
// The seed is an argument so that a failing run can be repeated.
std::vector<Vector> randomDirections(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g;
  std::vector<Vector> d;
  while (int(d.size()) < n) {
    const Vector v(g(rng), g(rng), g(rng));
    // Dividing by a length near zero would blow up rounding error, so such a draw is dropped. The
    // loop counts kept vectors, not draws, and so still returns n of them.
    if (v.lengthSqr() > 1e-6f) d.push_back(normalize(v));
  }
  return d;
}

// Y(l, m) through std::assoc_legendre (no Condon-Shortley phase there: it is
// put back as (-1)^m), in double.
double legendreSh(int l, int m, const Vector& d) {
  const int am = std::abs(m);
  double k = (2 * l + 1) / fourPi;
  // Dividing by the run l-am+1 .. l+am is (l-am)!/(l+am)! without forming either factorial. For l
  // = 2, am = 1 the divisors are 2 and 3, which is 3!/1! = 6; for m = 0 the run is empty.
  for (int i = l - am + 1; i <= l + am; i++) k /= i;
  // Normalizing in float can leave z a hair beyond 1, outside the domain of the Legendre
  // functions, hence the clamp.
  const double p = std::assoc_legendre(unsigned(l), unsigned(am), std::clamp(double(d.z), -1.0, 1.0));
  const double phase = am % 2 ? -1 : 1;
  if (m == 0) return std::sqrt(k) * p;
  const double phi = std::atan2(double(d.y), double(d.x));
  // The squared cosine or sine averages one half over the azimuth, so the factor 2 under the root
  // restores unit norm for m != 0. Positive m takes the cosine, negative m the sine of |m| phi.
  return std::sqrt(2 * k) * phase * p * (m > 0 ? std::cos(am * phi) : std::sin(am * phi));
}

}  // namespace

TEST(ShBasis, EveryBandUpToSixIsOrthonormalOverTheStratifiedDirections) {
  std::srand(1);
  Table<Vector> dirs;
  ASSERT_TRUE(makeSampleDirections(317, false, dirs));  // 100489 directions
  const int top = 6;
  ShBasisTable full;
  ASSERT_TRUE(full.evaluate(&dirs[0], dirs.count(), top));
  const int k = full.numCoeffs();
  ASSERT_EQ(k, 49);
  // Sums are kept in double: adding about 100000 float products in float would add rounding error
  // to the quadrature error being measured.
  std::vector<double> gram(size_t(k) * k, 0.0);
  for (int d = 0; d < full.numDirections(); d++) {
    const float* y = full.direction(d);
    for (int i = 0; i < k; i++) {
      const double yi = y[i];
      double* row = &gram[size_t(i) * k];
      // The matrix is symmetric, so the part below the diagonal stays zero. The check further down
      // has to start at j = i as well.
      for (int j = i; j < k; j++) row[j] += yi * y[j];
    }
  }
  // The Gram matrix of bands 0..L is the leading block of band 6's.
  for (int L = 0; L <= top; L++) {
    SCOPED_TRACE("L = " + std::to_string(L));
    // Bands 0..L hold (L+1)^2 functions, 9 for L = 2. Their block is read with the full row stride
    // k = 49, not kl.
    const int kl = (L + 1) * (L + 1);
    double worst = 0;
    for (int i = 0; i < kl; i++)
      for (int j = i; j < kl; j++)
        worst = std::max(worst, std::abs(gram[size_t(i) * k + j] * fourPi / full.numDirections() - (i == j)));
    // The sum times 4 pi / N stands for the integral over the sphere, and (i == j) counts as 1 on
    // the diagonal. The bound is loose because the quadrature is sampled, not exact.
    EXPECT_LT(worst, 1e-2);
    // ... and a table of L alone holds those same values.
    ShBasisTable table;
    ASSERT_TRUE(table.evaluate(&dirs[0], dirs.count(), L));
    ASSERT_EQ(table.numCoeffs(), kl);
    bool same = true;
    // Comparing one direction in 97 still covers 1036 of the 100489. Equality is exact, so a
    // band's values may not depend on how many bands were asked for, not even in the last bit.
    for (int d = 0; d < table.numDirections() && same; d += 97)
      for (int i = 0; i < kl; i++) same = same && table.direction(d)[i] == full.direction(d)[i];
    EXPECT_TRUE(same);
  }
}

TEST(ShBasis, BandsSumToTheirWeightAreOddOrEvenAndMatchTheLegendreForm) {
  const int L = 6;
  const std::vector<Vector> dirs = randomDirections(1000, 3);
  std::vector<Vector> flipped;
  // Index d means a direction in one table and its opposite in the other, which the parity check
  // relies on.
  for (const Vector& d : dirs) flipped.push_back(-d);
  ShBasisTable table, opposite;
  ASSERT_TRUE(table.evaluate(dirs.data(), int(dirs.size()), L));
  ASSERT_TRUE(opposite.evaluate(flipped.data(), int(flipped.size()), L));
  for (int l = 0; l <= L; l++) {
    SCOPED_TRACE("band " + std::to_string(l));
    double worstSum = 0, worstParity = 0, worstLegendre = 0;
    for (int d = 0; d < int(dirs.size()); d++) {
      double sum = 0;
      for (int m = -l; m <= l; m++) {
        const float y = table.value(d, l, m);
        sum += double(y) * y;
        worstParity = std::max(worstParity, double(std::abs(opposite.value(d, l, m) - (l % 2 ? -y : y))));
        worstLegendre = std::max(worstLegendre, std::abs(y - legendreSh(l, m, dirs[d])));
      }
      // The squares of a band add up to (2l+1)/(4 pi) whatever the direction: 3/(4 pi) = 0.2387
      // for band 1.
      worstSum = std::max(worstSum, std::abs(sum - (2 * l + 1) / fourPi));
    }
    EXPECT_LT(worstSum, 1e-5);
    EXPECT_LT(worstParity, 1e-6);
    EXPECT_LT(worstLegendre, 1e-5);
  }
}

TEST(ShBasis, TheTableIsLaidOutByDirectionThenBandWithTheStatedValues) {
  const Vector axes[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0, -0.8f}};
  ShBasisTable table;
  ASSERT_TRUE(table.evaluate(axes, 4, 2));
  EXPECT_EQ(table.numDirections(), 4);
  EXPECT_EQ(table.highestBand(), 2);
  struct Case {
    const char* what;
    int d, l, m;
    float expected;
  };
  const Case cases[] = {
      {"Y(1,1)(+x)", 0, 1, 1, -0.4886025f}, {"Y(1,-1)(+y)", 1, 1, -1, -0.4886025f},
      {"Y(1,0)(+z)", 2, 1, 0, 0.4886025f},  {"Y(1,0)(+x)", 0, 1, 0, 0.0f},
      {"Y(1,1)(0.6,0,-0.8)", 3, 1, 1, -0.4886025f * 0.6f}, {"Y(1,0)(0.6,0,-0.8)", 3, 1, 0, -0.4886025f * 0.8f},
      {"Y(2,0)(+z)", 2, 2, 0, 0.63078313f},  // sqrt(5/4pi)
      {"Y(0,0)", 3, 0, 0, 0.28209478f},
  };
  // Band 1 is +-0.4886 times a coordinate, with the minus sign on m = 1 and m = -1. The band
  // pointer stands at m = 0 of direction 0, so m may be negative: d = 1, l = 1, m = -1 reads
  // offset 9 - 1 = 8 from it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(table.value(c.d, c.l, c.m), c.expected, 1e-6);
    // The band pointer and the direction's block address the same value.
    EXPECT_EQ(table.band(c.l)[size_t(c.d) * table.numCoeffs() + c.m], table.direction(c.d)[shCoeffIndex(c.l, c.m)]);
  }
  // Evaluated again for other directions (the block kept), the table holds theirs.
  const Vector others[4] = {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {0.8f, 0.6f, 0}};
  ShBasisTable fresh;
  ASSERT_TRUE(table.evaluate(others, 4, 2));
  ASSERT_TRUE(fresh.evaluate(others, 4, 2));
  for (int d = 0; d < 4; d++)
    for (int i = 0; i < 9; i++) EXPECT_EQ(table.direction(d)[i], fresh.direction(d)[i]);
  // Direction 0 was +x, where this value is 0, and is now -z, so a stale entry would show here.
  EXPECT_NEAR(table.value(0, 1, 0), -0.4886025f, 1e-6);
}

TEST(ShBasis, BandZeroAloneIsTheConstantAndNoTableIsMadeOfNothing) {
  const std::vector<Vector> dirs = randomDirections(50, 5);
  ShBasisTable table;
  ASSERT_TRUE(table.evaluate(dirs.data(), int(dirs.size()), 0));
  ASSERT_EQ(table.numCoeffs(), 1);
  for (int d = 0; d < table.numDirections(); d++) EXPECT_EQ(table.value(d, 0, 0), 0.28209478f);
  // A refused evaluate also drops what the table held: the successful one above leaves nothing
  // behind.
  EXPECT_FALSE(table.evaluate(dirs.data(), int(dirs.size()), -1));
  EXPECT_TRUE(table.isEmpty());
  EXPECT_FALSE(table.evaluate(dirs.data(), -1, 2));
  EXPECT_FALSE(table.evaluate(dirs.data(), 10, maxShHighestBand + 1));
  EXPECT_TRUE(table.isEmpty());
}

TEST(ShSampleDirections, CountsUnitLengthHemisphereAndOneDirectionPerStratum) {
  struct Case {
    int s;
    bool hemi;
    int count;
  };
  // The count is S * S, or S * (S / 2) with integer division for the hemisphere: 7 gives 7 * 3 =
  // 21 and 1 gives 0. A zero or negative S is no error but an empty table.
  const Case cases[] = {{1, false, 1}, {1, true, 0}, {2, true, 2}, {7, false, 49}, {7, true, 21}, {30, true, 450},
                        {0, false, 0}, {-3, true, 0}};
  std::srand(7);
  for (const Case& c : cases) {
    SCOPED_TRACE("S = " + std::to_string(c.s) + (c.hemi ? " hemispherical" : " full"));
    Table<Vector> dirs;
    ASSERT_TRUE(makeSampleDirections(c.s, c.hemi, dirs));
    ASSERT_EQ(dirs.count(), c.count);
    EXPECT_EQ(sampleDirectionCount(c.s, c.hemi), c.count);
    // With no columns there are no directions either, so the loop never reaches the division by
    // zero below.
    const int columns = c.hemi ? c.s / 2 : c.s;
    for (int n = 0; n < dirs.count(); n++) {
      const Vector& d = dirs[n];
      EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
      if (c.hemi) {
        EXPECT_GE(d.y, 0.0f);
      }
      // Row i holds the azimuths of [2 pi i / S, 2 pi (i+1) / S], column j
      // the heights u = (1 - y) / 2 of [j / S, (j+1) / S].
      const int i = n / columns, j = n % columns;
      double phi = std::atan2(double(d.z), double(d.x));
      if (phi < 0) phi += 2 * std::numbers::pi;
      const double u = (1 - double(d.y)) / 2;
      EXPECT_GE(phi, 2 * std::numbers::pi * i / c.s - 1e-5);
      EXPECT_LE(phi, 2 * std::numbers::pi * (i + 1) / c.s + 1e-5);
      EXPECT_GE(u, double(j) / c.s - 1e-6);
      EXPECT_LE(u, double(j + 1) / c.s + 1e-6);
    }
  }
  Table<Vector> none;
  EXPECT_FALSE(makeSampleDirections(50000, false, none));  // 2.5e9 directions: no int counts them
  EXPECT_EQ(none.count(), 0);
}

TEST(ShWindow, TheDefaultStrengthAtBandThreeIsWidthTenAndTheEndsAreTheirWidths) {
  EXPECT_FLOAT_EQ(shWindowWidth(3, 0.5f), 10.0f);
  // The factor is (cos(pi l / width) + 1) / 2: band 1 at width 10 gives (0.95106 + 1) / 2 =
  // 0.97553.
  EXPECT_FLOAT_EQ(shWindowFactor(1, shWindowWidth(3, 0.5f)), (std::cos(0.31415927f) + 1) / 2);
  EXPECT_FLOAT_EQ(shWindowWidth(3, 1.0f), 5.0f);
  EXPECT_FLOAT_EQ(shWindowWidth(3, 0.0f), 15.0f);
  EXPECT_FLOAT_EQ(shWindowFactor(0, 7.0f), 1.0f);
  // At l = width the cosine is -1 and the factor vanishes. A relative comparison would be too
  // strict against zero, so this one is absolute.
  EXPECT_NEAR(shWindowFactor(5, 5.0f), 0.0f, 1e-7);
}
