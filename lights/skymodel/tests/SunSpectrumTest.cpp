// The spectral toolkit and the sun's colour against published figures of the
// daylight model (the sun's illuminance and colour at two elevations), the
// rounded CIE 1964 tables' own sums, and the limits of the formulas.
#include "lights/skymodel/SunSpectrum.h"

#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace TUtils {
namespace {

constexpr double sunRadius = 695000.0;
const float deg = float(std::numbers::pi / 180.0);

double meanOf(const Color& c) { return (double(c.r) + c.g + c.b) / 3.0; }

TEST(SunSpectrum, FlatSpectrumIsTheTablesSums) {
  // 5 x the column sums of the two-decimal CIE 1964 tables.
  const Vector xyz = flatSpectrumXYZ();
  EXPECT_NEAR(xyz.x, 116.40, 0.005);
  EXPECT_NEAR(xyz.y, 116.65, 0.005);
  EXPECT_NEAR(xyz.z, 116.60, 0.005);
}

TEST(SunSpectrum, RegularSpectrumPlacesSamplesOnItsGrid) {
  // A linear ramp sampled at 5 points: the interpolation reproduces the line
  // between the ends and is 0 outside [min, max).
  const float v[5] = {0, 1, 2, 3, 4};
  const RegularSpectrum s(400, 600, 5, v);
  struct Case { const char* label; float lambda, expected; } cases[] = {
      {"first sample", 400, 0},       {"between samples", 425, 0.5f}, {"third sample", 500, 2},
      {"near the end", 599, 3.98f},   {"at the end", 600, 0},         {"below", 399.9f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(s.value(c.lambda), c.expected, 1e-5f);
  }
}

TEST(SunSpectrum, OnlyThreeGridWavelengthsMeetTheMixedGasTable) {
  std::vector<float> hit;
  for (int j = 0; j < solarBinCount; j++) {
    const float lambda = 350.0f + 4.0f * j;
    if (mixedGasAbsorption.lookup(lambda) > 0) hit.push_back(lambda);
  }
  ASSERT_EQ(hit, (std::vector<float>{762, 766, 770}));
  EXPECT_NEAR(mixedGasAbsorption.lookup(762), 2.442f, 1e-5f);
  EXPECT_NEAR(mixedGasAbsorption.lookup(766), 1.326f, 1e-5f);
  EXPECT_NEAR(mixedGasAbsorption.lookup(770), 0.21f, 1e-6f);
}

TEST(SunSpectrum, AbsorptionTablesAreZeroOutsideTheirRange) {
  struct Case { const char* label; const AbsorptionTable& t; float lambda, expected; } cases[] = {
      {"ozone below", ozoneAbsorption, 299, 0},        {"ozone first", ozoneAbsorption, 300, 10},
      {"ozone mid-gap", ozoneAbsorption, 400, 0.0015f}, {"ozone last", ozoneAbsorption, 790, 0},
      {"water first", waterVapourAbsorption, 689, 0},  {"water 725", waterVapourAbsorption, 725, 0.935f},
      {"water last", waterVapourAbsorption, 800, 0},   {"gas beyond", mixedGasAbsorption, 771, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(c.t.lookup(c.lambda), c.expected, 1e-6f);
  }
}

struct SunCase {
  const char* label;
  float thetaDeg;
  double lux;     // illuminance at normal incidence: 2 pi x the illumination colour's mean
  Color illum;    // the illumination colour
  Color disc;     // the disc colour (0: not checked)
};

TEST(SunSpectrum, SunColourMatchesThePublishedFigures) {
  // Turbidity 3, ozone 0.35 cm, water vapour 2 cm, size 1.
  const SunCase cases[] = {
      {"zenith", 0, 105400, Color(17490, 17590, 15240), Color(1.61e9f, 1.62e9f, 1.40e9f)},
      {"60 degrees", 60, 75700, Color(13830, 12720, 9580), Color(0.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Color disc, illum;
    computeSunColor(c.thetaDeg * deg, 3, 0.35f, sunRadius, 2, 0, disc, &illum);
    EXPECT_NEAR(2 * std::numbers::pi * meanOf(illum), c.lux, 0.002 * c.lux);
    EXPECT_NEAR(illum.r, c.illum.r, 0.003 * c.illum.r);
    EXPECT_NEAR(illum.g, c.illum.g, 0.003 * c.illum.g);
    EXPECT_NEAR(illum.b, c.illum.b, 0.003 * c.illum.b);
    if (c.disc.r > 0) {
      EXPECT_NEAR(disc.r, c.disc.r, 0.005 * c.disc.r);
      EXPECT_NEAR(disc.g, c.disc.g, 0.005 * c.disc.g);
      EXPECT_NEAR(disc.b, c.disc.b, 0.005 * c.disc.b);
    }
    // The disc times its solid angle over 2 pi is the illumination colour.
    const double r = sunRadius / 149140000.0, s = 1 - std::sqrt(1 - r * r);
    EXPECT_NEAR(disc.g * s, illum.g, 1e-4 * illum.g);
  }
}

TEST(SunSpectrum, SunAtTheHorizonLimit) {
  Color disc, illum;
  computeSunColor(std::nextafter(1.5692255f, 2.0f), 3, 0.35f, sunRadius, 2, 0, disc, &illum);
  EXPECT_EQ(disc, Color(0.0f));
  EXPECT_EQ(illum, Color(0.0f));

  // Just below the limit: a faint, strongly reddened sun.
  computeSunColor(1.5692f, 3, 0.35f, sunRadius, 2, 0, disc, &illum);
  Color zenith;
  computeSunColor(0, 3, 0.35f, sunRadius, 2, 0, disc, &zenith);
  EXPECT_GT(meanOf(illum), 0);
  EXPECT_LT(meanOf(illum), 0.02 * meanOf(zenith));
  EXPECT_GT(illum.r, 2 * illum.b);
  EXPECT_TRUE(std::isfinite(illum.r) && std::isfinite(illum.g) && std::isfinite(illum.b));
}

TEST(SunSpectrum, DenserAtmospheresLetLessThrough) {
  // Each row raises one absorber above the reference atmosphere.
  struct Case { const char* label; float turbidity, ozone, water; } cases[] = {
      {"turbidity 6", 6, 0.35f, 2}, {"turbidity 10", 10, 0.35f, 2}, {"ozone 0.6", 3, 0.6f, 2}, {"water 5", 3, 0.35f, 5},
  };
  Color disc, reference;
  computeSunColor(30 * deg, 3, 0.35f, sunRadius, 2, 0, disc, &reference);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Color illum;
    computeSunColor(30 * deg, c.turbidity, c.ozone, sunRadius, c.water, 0, disc, &illum);
    EXPECT_LT(meanOf(illum), meanOf(reference));
  }
  // The sun sinks: the light dims and reddens, elevation by elevation.
  double lastLux = 1e30, lastRatio = 0;
  for (float t : {0.0f, 30.0f, 60.0f, 80.0f, 88.0f}) {
    SCOPED_TRACE(t);
    Color illum;
    computeSunColor(t * deg, 3, 0.35f, sunRadius, 2, 0, disc, &illum);
    EXPECT_LT(meanOf(illum), lastLux);
    EXPECT_GT(illum.r / illum.b, lastRatio);
    lastLux = meanOf(illum);
    lastRatio = illum.r / illum.b;
  }
}

TEST(SunSpectrum, SizeChangesTheDiscNotTheLight) {
  Color disc1, illum1, disc2, illum2, disc0, illum0;
  computeSunColor(0.3f, 3, 0.35f, sunRadius, 2, 0, disc1, &illum1);
  computeSunColor(0.3f, 3, 0.35f, 2 * sunRadius, 2, 0, disc2, &illum2);
  computeSunColor(0.3f, 3, 0.35f, 0, 2, 0, disc0, &illum0);
  EXPECT_EQ(illum1, illum2);
  EXPECT_NEAR(disc1.g / disc2.g, 4.0, 0.001);
  EXPECT_EQ(disc0, Color(0.0f));
  EXPECT_EQ(illum0, illum1);
}

TEST(SunSpectrum, EqualEnergyUnitsAreRelativeToAFlatSpectrum) {
  // The same attenuated spectrum in both modes: the photometric colour is
  // 683 lm/W x luminance / (2 pi), the relative one luminance / (flat Y) / pi,
  // and both have the chromaticity of the spectrum.
  Color discP, illumP, discE, illumE;
  computeSunColor(0.5f, 3, 0.35f, sunRadius, 2, 0, discP, &illumP);
  computeSunColor(0.5f, 3, 0.35f, sunRadius, 2, 1, discE, &illumE);
  const auto chroma = [](const Color& c) {
    const Vector xyz = cieRgbToXyz * Vector(c.r, c.g, c.b);
    const float s = xyz.x + xyz.y + xyz.z;
    return Vector(xyz.x / s, xyz.y / s, 0);
  };
  EXPECT_NEAR(chroma(illumP).x, chroma(illumE).x, 2e-4);
  EXPECT_NEAR(chroma(illumP).y, chroma(illumE).y, 2e-4);
  // Both are the same spectrum's colour: the photometric one has luminance
  // 683 Y / (2 pi) / mean(rgb) x lum(rgb) with rgb of unit luminance; the
  // relative one 456 Y / 5 / (flat Y / 5) / pi with the mode's 456-fold bins.
  const auto lum = [](const Color& c) { return double((cieRgbToXyz * Vector(c.r, c.g, c.b)).y); };
  const double rgbMean = meanOf(illumP) / lum(illumP);  // mean of the unit-luminance rgb
  const double flatY5 = flatSpectrumXYZ().y / 5.0;
  const double expected = 456.0 * 2.0 * rgbMean / (5.0 * flatY5 * 683.0);
  EXPECT_NEAR(illumE.g / illumP.g, expected, 2e-3 * expected);
  // The disc in relative units is the light over pi s.
  const double r = sunRadius / 149140000.0, s = 1 - std::sqrt(1 - r * r);
  EXPECT_NEAR(discE.g * s, illumE.g, 1e-4 * std::fabs(illumE.g));
}

}  // namespace
}  // namespace TUtils
