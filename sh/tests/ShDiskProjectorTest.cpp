// The disk projection against its definition: the coefficients of a disk of
// unit weight are the mean of the basis over the cap it covers (Monte Carlo
// over 10^6 directions drawn uniformly inside the cap), with the constant
// term fixed and the smallest radius clamped.
#include "sh/ShBasis.h"
#include "sh/ShDiskProjector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

// An orthonormal frame around the unit `w`.
void frameAround(const Vector& w, Vector& u, Vector& v) {
  const Vector a = std::abs(w.x) > 0.9f ? Vector(0, 1, 0) : Vector(1, 0, 0);
  u = normalize(crossf(a, w));
  v = crossf(w, u);
}

// The mean of the basis of bands 0..L over `n` directions drawn uniformly
// inside the cap of angular radius `radius` around `axis`.
std::vector<double> capMean(const Vector& axis, float radius, int L, int n, unsigned seed) {
  std::minstd_rand rng(seed);
  const auto uni = [&rng] { return double(rng() - rng.min()) / double(rng.max() - rng.min()); };
  Vector u, v;
  frameAround(axis, u, v);
  const int k = shNumCoeffs(L);
  std::vector<float> factors(k), y(k);
  computeShBasisFactors(L, factors.data());
  const ShBasisFactors f{L, factors.data()};
  std::vector<double> sum(k, 0.0);
  const double a = std::cos(double(radius));
  for (int i = 0; i < n; i++) {
    const double c = 1 - uni() * (1 - a), s = std::sqrt(std::max(0.0, 1 - c * c));
    const double phi = 2 * std::numbers::pi * uni();
    const Vector d = normalize(axis * float(c) + u * float(s * std::cos(phi)) + v * float(s * std::sin(phi)));
    evaluateShBasis(f, d, y.data());
    for (int j = 0; j < k; j++) sum[j] += y[j];
  }
  for (double& x : sum) x /= n;
  return sum;
}

}  // namespace

TEST(ShDiskProjector, EveryCoefficientIsTheMeanOfTheBasisOverTheCap) {
  // Bands 5 and 6 differ only in their zonal factors, which the next test
  // holds against std::legendre.
  const int L = 4;
  std::mt19937 rng(11);
  std::normal_distribution<float> g;
  const struct {
    float radius;
    unsigned seed;
  } cases[] = {{0.1f, 1}, {0.5f, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius));
    const Vector axis = normalize(Vector(g(rng), g(rng), g(rng)));
    ShDiskProjector projector;
    ASSERT_TRUE(projector.prepare(L, ShDiskProjector::minRadius));
    const float* coeffs = projector.project(axis, c.radius);
    ASSERT_NE(coeffs, nullptr);
    const std::vector<double> mean = capMean(axis, c.radius, L, 1000000, c.seed);
    double worst = 0;
    for (int j = 0; j < shNumCoeffs(L); j++) worst = std::max(worst, std::abs(coeffs[j] - mean[j]));
    EXPECT_LT(worst, 2e-3);
    EXPECT_NEAR(coeffs[0], 0.28209479f, 1e-7);
  }
}

TEST(ShDiskProjector, TheConstantTermIsFixedAndRadiiBelowTheSmallestAreClamped) {
  ShDiskProjector projector;
  EXPECT_EQ(projector.project(Vector(0, 0, 1), 0.2f), nullptr);  // not prepared
  ASSERT_TRUE(projector.prepare(3, 0.0f));
  EXPECT_FLOAT_EQ(projector.radius(), 0.017f);
  const Vector d = normalize(Vector(0.3f, -0.5f, 0.8f));
  const std::vector<float> at017(projector.project(d, 0.017f), projector.project(d, 0.017f) + 16);
  const struct {
    float radius;
    bool sameAs017;
  } cases[] = {{0.0f, true}, {0.01f, true}, {-1.0f, true}, {0.017f, true}, {0.05f, false}, {1.0f, false}, {3.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius));
    const float* coeffs = projector.project(d, c.radius);
    EXPECT_NEAR(coeffs[0], 0.28209479f, 1e-7);
    EXPECT_EQ(std::vector<float>(coeffs, coeffs + 16) == at017, c.sameAs017);
    EXPECT_FLOAT_EQ(projector.radius(), std::max(c.radius, 0.017f));
  }
  // The zonal factors of a cap of radius r are the means of P_l over it:
  // (P_{l-1}(a) - P_{l+1}(a)) / ((2l + 1)(1 - a)), a = cos r.
  for (float r : {0.3f, 1.0f, 2.5f}) {
    ShDiskProjector wide;
    ASSERT_TRUE(wide.prepare(6, r));
    const double a = std::cos(double(float(r)));
    EXPECT_EQ(wide.zonalFactors()[0], 1.0f);
    for (unsigned l = 1; l <= 6; l++)
      EXPECT_NEAR(wide.zonalFactors()[l], (std::legendre(l - 1, a) - std::legendre(l + 1, a)) / ((2 * l + 1) * (1 - a)),
                  2e-6)
          << "radius " << r << ", band " << l;
  }
}

TEST(ShDiskProjector, AnotherHighestBandBuildsTheTablesAnew) {
  ShDiskProjector projector;
  ASSERT_TRUE(projector.prepare(1, 0.1f));
  ASSERT_TRUE(projector.prepare(1, 0.3f));  // kept: the radius of the first use
  EXPECT_FLOAT_EQ(projector.radius(), 0.1f);
  ASSERT_TRUE(projector.prepare(4, 0.1f));
  EXPECT_EQ(projector.highestBand(), 4);
  const float* coeffs = projector.project(Vector(0, 0, 1), 0.1f);
  // Band 4's zonal coefficient on the axis: q4 * Y(4,0)(+z) = q4 * 3/sqrt(4 pi) * 1.
  EXPECT_NEAR(coeffs[shCoeffIndex(4, 0)], projector.zonalFactors()[4] * 0.84628438f, 1e-5);
  EXPECT_FALSE(projector.prepare(-1, 0.1f));
  EXPECT_EQ(projector.project(Vector(0, 0, 1), 0.1f), nullptr);
}
