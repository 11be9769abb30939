// The lobes' mathematics of BRDFHair2: the caustic of the default fibre
// against its worked values, the R path's azimuthal term against its closed
// form, the cubic solver's roots against their cubic (random cubics and the
// edge cases), and no NaN for degenerate inputs.
#include "shading/materials/brdfhair/HairLobeMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using namespace TUtils;

namespace {

constexpr float oneDegree = 0.017453292f;
// Equal in all three channels, so the tests can read red alone.
const Color defaultAbsorption(0.2f, 0.2f, 0.2f);

// At a difference angle of 0 both effective indices equal the fibre's own, 1.55. The expected
// angles follow from the cubic approximation of the exit angle for the path with one internal
// reflection: with c = asin(1 / 1.55) = 0.7012 its slope 12 c / pi - 2 - 48 c gamma^2 / pi^3
// vanishes at gamma = 0.7906, where the angle, less a full turn, is 0.3576.
TEST(HairLobeMath, DefaultFibreCausticAtZeroDifferenceAngle) {
  HairCrossSection x;
  ASSERT_TRUE(x.set(1.55f, 0, 0.3f, defaultAbsorption));
  EXPECT_FLOAT_EQ(x.etaPerp, 1.55f);
  EXPECT_FLOAT_EQ(x.etaPar, 1.55f);
  const HairCaustic c(x, 10 * oneDegree, 0.2f, 0.5f);
  EXPECT_NEAR(c.gammaC, 0.7906f, 5e-4f);
  EXPECT_NEAR(c.phiC, 0.3576f, 5e-4f);
  EXPECT_EQ(c.fade, 1.0f);
  // The last constructor argument, 0.5, is the cap on the limit.
  EXPECT_GT(c.limit, 0.0f);
  EXPECT_LE(c.limit, 0.5f);
}

// From index 2 up the caustic is gone: gammaC is 0 and the limit sits at its cap. The fade rises
// from 0 at index 2 to 1 at 2 + fadeRange, so 2.1 with a range of 0.2 gives 0.5 and 3.0 stays at
// 1. A range of 0 must give 1 without dividing by it.
TEST(HairLobeMath, CausticFadesAboveIndexTwo) {
  struct Case {
    float eta, fadeRange, fade;
  };
  const Case cases[] = {
      {2.0f, 0.2f, 0.0f}, {2.1f, 0.2f, 0.5f}, {2.2f, 0.2f, 1.0f}, {3.0f, 0.2f, 1.0f}, {2.1f, 0.0f, 1.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "eta " << k.eta << " fade range " << k.fadeRange);
    HairCrossSection x;
    ASSERT_TRUE(x.set(k.eta, 0, 0, defaultAbsorption));
    const HairCaustic c(x, 10 * oneDegree, k.fadeRange, 0.5f);
    EXPECT_NEAR(c.fade, k.fade, 1e-5f);
    EXPECT_EQ(c.gammaC, 0.0f);
    EXPECT_EQ(c.limit, 0.5f);
    EXPECT_TRUE(std::isfinite(c.phiC));
  }
}

// For the R path the root is gamma = pi - phi / 2 with dphi/dgamma = -2 /
// cos(phi / 2): N(0) = A(0, gamma) cos(phi / 2) / 4.
TEST(HairLobeMath, ReflectionAzimuthIsHalfCosineOverFour) {
  HairCrossSection x;
  ASSERT_TRUE(x.set(1.55f, 0.2f, 0.1f, defaultAbsorption));
  // Runs up to pi, where cos(phi / 2) all but vanishes and the floor of 1e-5 in the expected value
  // takes over.
  for (float phi : {0.0f, 0.3f, 1.0f, 1.5707963f, 2.5f, 3.0f, 3.1415926f}) {
    SCOPED_TRACE(testing::Message() << "phi " << phi);
    const float gamma = std::numbers::pi_v<float> - phi / 2;
    const float expected = x.attenuation(0, gamma).r * std::max(1e-5f, std::cos(phi / 2)) / 4;
    const Color n = x.azimuthal(0, phi);
    EXPECT_NEAR(n.r, expected, 1e-6f);
    EXPECT_EQ(n.r, n.g);
    EXPECT_EQ(n.r, n.b);
  }
}

// The Fresnel term at normal incidence is the dielectric's ((1 - n)/(1 + n))^2.
TEST(HairLobeMath, FresnelAtNormalIncidence) {
  // For 1.55 this is (-0.55 / 2.55)^2 = 0.0465. Both index arguments are the same because the two
  // effective indices coincide when the difference angle is 0.
  for (float n : {1.33f, 1.55f, 2.0f}) {
    SCOPED_TRACE(n);
    const float r = (1 - n) / (1 + n);
    EXPECT_NEAR(hairFresnel(n, n, 0), r * r, 1e-6f);
    // Past the critical angle from inside the fibre everything reflects.
    EXPECT_EQ(hairFresnel(1 / n, 1 / n, 1.5f), 1.0f);
  }
}

// Divides the cubic's value by the size of its terms, since large terms that cancel leave a
// rounding error in proportion. For the root 3 of x^3 - 6 x^2 + 11 x - 6 the scale is 1 + 27 + 54
// + 33 + 6 = 121.
double residual(double a2, double a1, double a0, double x) {
  const double scale = 1 + std::fabs(x * x * x) + std::fabs(a2 * x * x) + std::fabs(a1 * x) + std::fabs(a0);
  return std::fabs(((x + a2) * x + a1) * x + a0) / scale;
}

TEST(HairLobeMath, CubicRootsSolveRandomCubics) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coefficient(-10, 10);
  double worst = 0;
  for (int i = 0; i < 100000; i++) {
    const double a2 = coefficient(random), a1 = coefficient(random), a0 = coefficient(random);
    double roots[3];
    const int n = solveCubic(a2, a1, a0, roots);
    // Other counts belong to a0 = 0, which CubicEdgeCases covers.
    ASSERT_TRUE(n == 1 || n == 3) << a2 << " " << a1 << " " << a0;
    for (int k = 0; k < n; k++) worst = std::max(worst, residual(a2, a1, a0, roots[k]));
  }
  EXPECT_LT(worst, 1e-5);
}

// With a0 = 0 the solver returns only the roots of the remaining quadratic and leaves out x = 0,
// so a caller can get two roots or none. A double root of a full cubic is listed twice.
TEST(HairLobeMath, CubicEdgeCases) {
  struct Case {
    const char* what;
    double a2, a1, a0;
    std::vector<double> roots;  // in the solver's order
  };
  const Case cases[] = {
      {"three roots 1, 2, 3", -6, 11, -6, {3, 1, 2}},
      {"double root 1 and -2", 0, -3, 2, {1, -2, 1}},
      {"triple root 0 (a0 = 0: the quadratic x^2, one root)", 0, 0, 0, {0}},
      {"a0 = 0, x (x - 1)(x + 2): the quadratic's roots", 1, -2, 0, {1, -2}},
      {"a0 = 0, x (x^2 + 1): none", 0, 1, 0, {}},
      {"one real root of x^3 + x + 2", 0, 1, 2, {-1}},
      {"x^3 - 8", 0, 0, -8, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double roots[3];
    const int n = solveCubic(c.a2, c.a1, c.a0, roots);
    // Stops the case on a wrong count, as the loop below indexes the expected roots by n.
    ASSERT_EQ(n, int(c.roots.size()));
    for (int k = 0; k < n; k++) EXPECT_NEAR(roots[k], c.roots[size_t(k)], 1e-6) << "root " << k;
  }
}

TEST(HairLobeMath, DegenerateInputsStayFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  HairCrossSection x;
  EXPECT_FALSE(x.set(1.55f, 1.5707964f, 0, defaultAbsorption)) << "cos thetaD = 0";
  EXPECT_FALSE(x.set(0, 0.5f, 0, defaultAbsorption)) << "index 0";
  EXPECT_FALSE(x.set(nan, 0, 0, defaultAbsorption)) << "NaN index";
  // The calls above were refused, so x needs a valid set before a caustic is built from it.
  ASSERT_TRUE(x.set(1.55f, 0, 0, defaultAbsorption));
  // 1e-30 is not zero, but its square underflows to zero in float, so a test for w == 0 alone
  // would not cover it.
  for (float w : {0.0f, 1e-30f, 10 * oneDegree})
    for (float fade : {0.0f, 0.2f}) {
      SCOPED_TRACE(testing::Message() << "w " << w << " fade " << fade);
      const HairCaustic c(x, w, fade, 0.5f);
      EXPECT_TRUE(std::isfinite(c.limit) && std::isfinite(c.phiC) && std::isfinite(c.gammaC));
    }
  for (int p = 0; p < 3; p++)
    for (float phi : {0.0f, 3.1415927f, nan}) {
      const Color n = x.azimuthal(p, phi);
      // phi != phi holds only for NaN, so for that input the call merely has to return; any other
      // angle must give a finite value.
      EXPECT_TRUE(std::isfinite(n.r) || phi != phi) << "p " << p << " phi " << phi;
    }
}

}  // namespace
