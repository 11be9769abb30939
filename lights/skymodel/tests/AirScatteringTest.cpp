// The generated scattering tables against the rows the model was built on,
// and the Rayleigh coefficient against the published value for sea-level air.
#include "lights/skymodel/AirScattering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TUtils {
namespace {

// Rounds to `digits` significant digits.
double significant(double v, int digits) {
  const double e = std::floor(std::log10(std::fabs(v))) - (digits - 1);
  return std::round(v / std::pow(10.0, e)) * std::pow(10.0, e);
}

TEST(AirScattering, AirTableReproducesItsTellingRows) {
  struct Case { int nm; double value; } cases[] = {
      {300, 3.40e-7}, {400, 3.20e-7}, {500, 3.11e-7}, {600, 3.07e-7}, {700, 3.04e-7}, {800, 3.03e-7},
  };
  const float* t = airRefractivityTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nm);
    EXPECT_NEAR(significant(t[(c.nm - 300) / 10], 3), c.value, 1e-12);
  }
  for (int i = 1; i < airRefractivityCount; i++) EXPECT_LT(t[i], t[i - 1]) << "normal dispersion at " << 300 + 10 * i;
}

TEST(AirScattering, MieTableReproducesItsTellingRows) {
  struct Case { int nm; double value; } cases[] = {
      {300, 0.62108}, {400, 0.65639}, {500, 0.67216}, {600, 0.68177}, {700, 0.68711}, {800, 0.69018},
  };
  const float* k = mieKTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nm);
    EXPECT_NEAR(k[c.nm - 300], c.value, 5e-6);
  }
  for (int i = 1; i < mieKCount; i++) ASSERT_GT(k[i], k[i - 1]) << "K rises at " << 300 + i;
}

TEST(AirScattering, RayleighMatchesSeaLevelAir) {
  // Bucholtz (1995): 4.56e-27 cm^2 per molecule at 550 nm, 2.547e19 molecules
  // per cm^3: 1.161e-5 per metre.
  EXPECT_NEAR(rayleighScattering(550), 1.161e-5, 0.03 * 1.161e-5);
  // Close to lambda^-4: a factor of about 9.8 between 400 and 700 nm.
  EXPECT_NEAR(rayleighScattering(400) / rayleighScattering(700), std::pow(7.0 / 4.0, 4.08), 0.3);
  struct Case { const char* label; float lambda; } outside[] = {{"below", 299.9f}, {"at 800", 800}, {"above", 900}};
  for (const auto& c : outside) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(rayleighScattering(c.lambda), 0.0f);
    EXPECT_EQ(mieScattering(c.lambda, 3), 0.0f);
  }
}

TEST(AirScattering, ScatteringColours) {
  Color r, m, r6, m6;
  computeScatteringColors(3, r, m);
  computeScatteringColors(6, r6, m6);
  // Air scatters blue most; aerosols scatter more evenly (lambda^-2 x K).
  EXPECT_GT(r.b, r.g);
  EXPECT_GT(r.g, r.r);
  EXPECT_GT(m.b, m.r);
  EXPECT_LT(m.b / m.r, r.b / r.r);
  // Turbidity moves only the aerosols, in proportion to 0.0654 T - 0.0651.
  EXPECT_EQ(r, r6);
  EXPECT_NEAR(m6.g / m.g, (0.06544204545455 * 6 - 0.06509886363636) / (0.06544204545455 * 3 - 0.06509886363636), 1e-4);
}

}  // namespace
}  // namespace TUtils
