// The sky model against its analytic properties: Perez functions equal their
// zenith values at the zenith, the CIE skies integrate to their horizontal
// illuminance (brute-force quadrature over the hemisphere, independent of the
// model's own cell sum), the overcast sky's 1 + 2 cos theta and fixed
// chromaticity, the disc's weight against the sun light's sampling, and the
// horizon lift.
#include "lights/skymodel/SkyData.h"

#include "lights/skymodel/SunSpectrum.h"
#include "platform/core/TeskContext.h"
#include "platform/testing/Quadrature.h"
#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace TUtils {
namespace {

// The model number selects the sky: 0 is the Perez sky scaled by its zenith values, 1 the CIE
// clear sky and 2 the CIE overcast sky, while 3 stands in these tests for a number without a
// model.
SunSkyParams paramsFor(const Vector& sun, const Vector& up, int model) {
  SunSkyParams p;
  p.sunDir = normalize(sun);
  p.upDir = normalize(up);
  p.skyModel = model;
  return p;
}

// The plain channel mean serves as luminance for these colours. It is summed in double so that the
// addition costs no precision against the tight tolerances below.
double skyMeanOf(const Color& c) { return (double(c.r) + c.g + c.b) / 3.0; }
Vector toXYZ(const Color& c) { return cieRgbToXyz * Vector(c.r, c.g, c.b); }
// Divides by X + Y + Z, so it must not be given black. An XYZ of (31, 33, 36) gives x = 0.31 and y
// = 0.33; the third component is unused.
Vector chromaticity(const Color& c) {
  const Vector v = toXYZ(c);
  const float s = v.x + v.y + v.z;
  return Vector(v.x / s, v.y / s, 0);
}

// Unit vectors a, b completing up.
void basis(const Vector& up, Vector& a, Vector& b) { makeSunFrame(up, a, b); }

// The integral of the sky's luminance (channel mean) times cos theta over the
// hemisphere about up.
double horizontalIlluminance(const _SkyData& sky, const Vector& up) {
  Vector a, b;
  basis(up, a, b);
  return Quadrature::rectangle(
      [&](double theta, double phi) {
        // theta is measured from up, not from z, so the same integral works for a tilted sky.
        // Normalising removes the rounding left by the float factors.
        const Vector d = normalize(a * float(std::sin(theta) * std::cos(phi)) + b * float(std::sin(theta) * std::sin(phi)) +
                                   up * float(std::cos(theta)));
        // cos theta projects the light onto the horizontal surface and sin theta is the area
        // element of the sphere. A constant sky of 1 would integrate to pi, and an overcast one of
        // 1 + 2 cos theta to 7 pi / 3.
        return skyMeanOf(sky.evalDir(d, 0, 1)) * std::cos(theta) * std::sin(theta);
      },
      0, std::numbers::pi / 2, 0, 2 * std::numbers::pi, 96);
}

// Carries just what these tests vary for evalSky: the ray's direction, its sampling probability
// and its flags. The rest of the context keeps its defaults.
class ContextAlong : public TeskContext {
public:
  ContextAlong(const Vector& d, float prob, unsigned flags) {
    rayDir = d;
    sampleProbability = prob;
    rayFlags = flags;
  }
};

TEST(SkyData, PreethamZenithIsTheZenithValue) {
  struct Case { const char* label; Vector sun; float turbidity; } cases[] = {
      {"high sun", Vector(0.3f, 0.2f, 1), 3}, {"low sun", Vector(1, 0.5f, 0.15f), 3},
      {"hazy", Vector(0.5f, 0.5f, 0.7f), 8},  {"clear", Vector(0.1f, 0.9f, 0.4f), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Turbidity has to be set before init, which derives the zenith values from the parameters.
    SunSkyParams p = paramsFor(c.sun, Vector(0, 0, 1), 0);
    p.turbidity = c.turbidity;
    _SkyData sky;
    sky.init(p, 1);
    const Color z = sky.evalDir(Vector(0, 0, 1), 0, 1);
    // At the zenith the Perez ratio is 1, so the luminance has to be zenithY itself and only float
    // rounding is allowed for. The chromaticity also passes through RGB and back, hence its
    // separate absolute tolerance.
    EXPECT_NEAR(skyMeanOf(z), sky.zenithY, 2e-6 * sky.zenithY);
    const Vector xy = chromaticity(z);
    EXPECT_NEAR(xy.x, sky.zenithX, 2e-5);
    EXPECT_NEAR(xy.y, sky.zenithYchrom, 2e-5);
    // Plausible clear-sky zenith values (Preetham et al.: kcd/m^2 of a few, x and y near 0.3).
    EXPECT_GT(sky.zenithY, 500);
    EXPECT_LT(sky.zenithY, 30000);
    EXPECT_NEAR(sky.zenithX, 0.3, 0.1);
  }
}

// A CIE sky has a relative shape that init scales to reach horizIllum. A wrong scale or a wrong up
// direction would therefore show in the integral.
TEST(SkyData, CieSkiesGiveTheirHorizontalIlluminance) {
  struct Case { const char* label; int model; Vector up, sun; float illum; } cases[] = {
      {"clear, z up", 1, Vector(0, 0, 1), Vector(0.4f, 0.3f, 0.8f), 25000},
      {"clear, y up", 1, Vector(0, 1, 0), Vector(0.4f, 0.8f, 0.3f), 25000},
      {"clear, tilted up, low sun", 1, Vector(0.3f, -0.2f, 1), Vector(1, 0.2f, 0.3f), 12000},
      {"overcast, z up", 2, Vector(0, 0, 1), Vector(0.4f, 0.3f, 0.8f), 25000},
      {"overcast, y up", 2, Vector(0, 1, 0), Vector(1, 0, 0), 40000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SunSkyParams p = paramsFor(c.sun, c.up, c.model);
    p.horizIllum = c.illum;
    _SkyData sky;
    sky.init(p, 1);
    // Integrates about p.upDir, the normalised vector, and not the raw c.up. The one percent
    // covers the steps of both sums, the model's and this one. For the overcast sky at 25000 the
    // result implies a horizon luminance of 25000 / (7 pi / 3), about 3410, and three times that
    // at the zenith.
    EXPECT_NEAR(horizontalIlluminance(sky, p.upDir), c.illum, 0.01 * c.illum);
  }
}

TEST(SkyData, OvercastSky) {
  SunSkyParams p = paramsFor(Vector(0.4f, 0.3f, 0.8f), Vector(0, 0, 1), 2);
  _SkyData sky;
  sky.init(p, 1);
  const Color zenith = sky.evalDir(Vector(0, 0, 1), 0, 1);
  const Color horizon = sky.evalDir(Vector(1, 0, 0), 0, 1);
  const Vector xy = chromaticity(zenith);
  EXPECT_NEAR(xy.x, 0.31, 2e-5);
  EXPECT_NEAR(xy.y, 0.33, 2e-5);
  // 1 + 2 cos theta, with cos theta kept at 0.001 at the horizon.
  EXPECT_NEAR(skyMeanOf(zenith) / skyMeanOf(horizon), 3.0 / 1.002, 1e-4);
  // No dependence on the sun or the azimuth.
  for (const Vector& d : {Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0.6f, -0.8f, 0)}) {
    const Color c = sky.evalDir(d, 0, 1);
    EXPECT_NEAR(c.g, horizon.g, 1e-5 * horizon.g);
  }
  SunSkyParams q = p;
  // Set directly and not through paramsFor, so it must be normalised here. The sun moves to the
  // opposite side and close to the horizon, where a dependence on it would be largest.
  q.sunDir = normalize(Vector(-1, 0.2f, 0.1f));
  _SkyData other;
  other.init(q, 1);
  EXPECT_NEAR(other.evalDir(Vector(0, 0, 1), 0, 1).g, zenith.g, 1e-5 * zenith.g);
}

// Neither the background nor the disc may appear, even for a mirror ray aimed straight at the sun
// with the disc asked for.
TEST(SkyData, OtherModelsAreBlack) {
  _SkyData sky;
  sky.init(paramsFor(Vector(0, 0.5f, 1), Vector(0, 0, 1), 3), 1);
  EXPECT_EQ(sky.evalDir(Vector(0, 0, 1), 1e18f, 0), Color(0.0f));
  EXPECT_EQ(sky.evalDir(sky.params.sunDir, 1e18f, 0), Color(0.0f));
}

TEST(SkyData, HorizonLift) {
  _SkyData sky;
  sky.init(paramsFor(Vector(0.5f, 0.2f, 0.6f), Vector(0, 0, 1), 0), 1);
  const Color zenith = sky.evalDir(Vector(0, 0, 1), 0, 1);
  // The lift belongs to evalSky, so the ray goes through a context. Straight down has no azimuth
  // to keep, and raising it along up leaves only up, so the zenith colour is expected.
  const Color down = sky.evalSky(ContextAlong(Vector(0, 0, -1), 0, 0));
  EXPECT_NEAR(down.r, zenith.r, 1e-5 * zenith.r);
  EXPECT_NEAR(down.b, zenith.b, 1e-5 * zenith.b);
  // Just below the horizon: nearly the horizon colour of the same azimuth.
  const Color horizon = sky.evalDir(normalize(Vector(0.6f, 0.8f, 0.001f)), 0, 1);
  // The lift changes only the part along up, so this ray ends almost exactly at the horizon
  // direction above, which has the same 0.6 to 0.8 azimuth.
  const Color below = sky.evalSky(ContextAlong(normalize(Vector(0.6f, 0.8f, -0.05f)), 0, 0));
  EXPECT_NEAR(below.g, horizon.g, 0.01 * horizon.g);
}

TEST(SkyData, SunDiscWeightAgainstTheSunLight) {
  SunSkyParams p = paramsFor(Vector(0.3f, 0.4f, 0.8f), Vector(0, 0, 1), 0);
  _SkyData sky;
  sky.init(p, 1);
  // This cosine is a disc of about 0.00466 radians, or 0.27 degrees, from centre to rim. Floats
  // just below 1 are about 6e-8 apart, so a tolerance of 2e-8 accepts only the same float.
  EXPECT_NEAR(sky.cosSunRadius, 0.99998914f, 2e-8f);
  const Vector s = sky.params.sunDir;
  // The sky behind the disc, without it. Subtracting this from each answer below leaves the disc's
  // weighted share.
  const Color plain = sky.evalDir(s, 0, 1);
  // The density with which the light samples its disc, about 92,000 here. The disc's weight is p^2
  // / (p^2 + pL^2): 1/2 for p = pL, 9/10 for p = 3 pL and practically 1 for the mirror ray's 1e18.
  // Below 1e-12 it is cut to 0.
  const float pL = 1.0f / (1.0f - sky.cosSunRadius);
  struct Case { const char* label; float prob; int noDisc; unsigned flags; int invisible; double weight; } cases[] = {
      {"mirror ray", 1e18f, 0, 0, 0, 1.0},
      {"as dense as the light", pL, 0, 0, 0, 0.5},
      {"three times as dense", 3 * pL, 0, 0, 0, 0.9},
      {"below 1e-12", 0.9e-12f, 0, 0, 0, 0.0},
      {"no disc asked", 1e18f, 1, 0, 0, 0.0},
      {"diffuse ray", 1e18f, 0, rayFlagGI, 0, 0.0},
      {"invisible sun", 1e18f, 0, 0, 1, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SunSkyParams q = p;
    q.invisible = c.invisible;
    _SkyData k;
    k.init(q, 1);
    // evalDir knows no ray flags, so a diffuse ray is expressed by asking for no disc. evalSky has
    // to reach the same decision from the flags in its context.
    const Color viaDir = k.evalDir(s, c.prob, c.noDisc || c.flags);
    // evalSky takes no such switch, so the row that sets it repeats the evalDir answer.
    const Color viaSky = c.noDisc ? viaDir : k.evalSky(ContextAlong(s, c.prob, c.flags));
    for (const Color& got : {viaDir, viaSky}) {
      // sunColor keeps its full value when the disc is hidden, so a weight of 0 is still measured
      // against a real disc colour.
      EXPECT_NEAR(got.g - plain.g, c.weight * k.sunColor.g, 1e-3 * k.sunColor.g);
    }
  }
  // Outside the disc a mirror ray sees only the sky.
  const Vector off = normalize(s + Vector(0.01f, 0, 0));
  EXPECT_EQ(sky.evalDir(off, 1e18f, 0), sky.evalDir(off, 0, 1));
  // The sun colours are kept even with the disc hidden.
  SunSkyParams q = p;
  q.invisible = 1;
  _SkyData hidden;
  hidden.init(q, 1);
  EXPECT_EQ(hidden.sunColor, sky.sunColor);
  // Index 0 answers the colour of the disc and index 1 the colour with which the sun lights
  // surfaces. Both must outlive the hiding, since an invisible sun still gives light.
  EXPECT_EQ(hidden.getStoredColor(0), sky.sunColor);
  EXPECT_EQ(hidden.getStoredColor(1), sky.sunLightColor);
}

TEST(SkyData, PointSunNeverShows) {
  SunSkyParams p = paramsFor(Vector(0, 0, 1), Vector(0, 0, 1), 0);
  // With size 0 the cosine of the radius is exactly 1 and the disc has no area. A ray aimed
  // straight at it must still return the plain sky, and sunColor is zero, but the sun keeps
  // lighting surfaces through sunLightColor.
  p.sizeMultiplier = 0;
  _SkyData sky;
  sky.init(p, 1);
  EXPECT_EQ(sky.cosSunRadius, 1.0f);
  EXPECT_EQ(sky.evalDir(Vector(0, 0, 1), 1e18f, 0), sky.evalDir(Vector(0, 0, 1), 0, 1));
  EXPECT_EQ(sky.sunColor, Color(0.0f));
  EXPECT_GT(sky.sunLightColor.g, 0);
}

TEST(SkyData, SunBelowTheHorizon) {
  _SkyData sky;
  // The sun stands about 1.77 radians from the zenith, beyond the 1.5692255 at which
  // computeSunColor turns black. The sky is still evaluated with this sun angle, so its results
  // must stay finite and not negative.
  sky.init(paramsFor(Vector(1, 0, -0.2f), Vector(0, 0, 1), 0), 1);
  EXPECT_EQ(sky.sunColor, Color(0.0f));
  EXPECT_EQ(sky.sunLightColor, Color(0.0f));
  for (const Vector& d : {Vector(0, 0, 1), Vector(1, 0, 0.01f), Vector(-1, 0, 0.01f), Vector(0.3f, 0.9f, 0.3f)}) {
    const Color c = sky.evalDir(normalize(d), 1e18f, 0);
    EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b));
    EXPECT_GE(c.r, 0);
    EXPECT_GE(c.g, 0);
    EXPECT_GE(c.b, 0);
  }
}

TEST(SkyData, MultipliersAndUnits) {
  SunSkyParams p = paramsFor(Vector(0.3f, 0.4f, 0.8f), Vector(0, 0, 1), 0);
  _SkyData base;
  base.init(p, 1);
  const Vector d = normalize(Vector(-0.2f, 0.5f, 0.6f));
  // skyFactor is what the sky alone should gain. Intensity and scale act on both sky and sun,
  // while the filter acts only on the sun: its row halves the sun's red and quarters its blue but
  // leaves the sky at factor 1.
  struct Case { const char* label; int model; float intensity, scale; Color filter; double skyFactor; } cases[] = {
      {"intensity on model 0", 0, 2, 1, Color(1, 1, 1), 2},
      {"scale on model 0", 0, 1, 3, Color(1, 1, 1), 3},
      {"filter only on the sun", 0, 1, 1, Color(0.5f, 1, 0.25f), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SunSkyParams q = p;
    q.intensityMultiplier = c.intensity;
    q.photometricScale = c.scale;
    q.filterColor = c.filter;
    _SkyData sky;
    sky.init(q, 1);
    EXPECT_NEAR(sky.evalDir(d, 0, 1).g, c.skyFactor * base.evalDir(d, 0, 1).g, 1e-5 * base.evalDir(d, 0, 1).g * c.skyFactor);
    const float k = c.intensity * c.scale;
    // The tolerance leaves out the filter, so the allowed error is relative to the unfiltered
    // colour.
    EXPECT_NEAR(sky.sunLightColor.r, base.sunLightColor.r * k * c.filter.r, 1e-5 * base.sunLightColor.r * k);
    EXPECT_NEAR(sky.sunColor.b, base.sunColor.b * k * c.filter.b, 1e-5 * base.sunColor.b * k);
  }
  // The CIE skies follow the photometric scale but not the intensity multiplier.
  SunSkyParams cie = paramsFor(Vector(0.3f, 0.4f, 0.8f), Vector(0, 0, 1), 1);
  _SkyData c1;
  c1.init(cie, 1);
  // The same parameter object is changed after c1 was initialised, so the comparison relies on c1
  // keeping the values it was given. The intensity of 5 must have no effect, which leaves the
  // scale of 0.5 as the whole ratio.
  cie.intensityMultiplier = 5;
  cie.photometricScale = 0.5f;
  _SkyData c2;
  c2.init(cie, 1);
  EXPECT_NEAR(c2.evalDir(d, 0, 1).g, 0.5 * c1.evalDir(d, 0, 1).g, 1e-5 * c1.evalDir(d, 0, 1).g);
  // Relative units: the same chromaticity, luminance (Yz / 10) / (flat Y / 5).
  SunSkyParams ee = p;
  ee.equalEnergyUnits = 1;
  _SkyData rel;
  rel.init(ee, 1);
  const Color a = base.evalDir(d, 0, 1), b = rel.evalDir(d, 0, 1);
  EXPECT_NEAR(chromaticity(a).x, chromaticity(b).x, 2e-5);
  // With a flat Y of 116.65 the divisor is 23.33, so a luminance of 10000 becomes 1000 / 23.33,
  // about 42.9 in relative units.
  EXPECT_NEAR(toXYZ(b).y, skyMeanOf(a) / 10.0 / (flatSpectrumXYZ().y / 5.0), 1e-4 * toXYZ(b).y);
}

TEST(SkyData, SunFrame) {
  SunSkyParams p = paramsFor(Vector(0.2f, -0.5f, 0.8f), Vector(0, 0, 1), 0);
  p.sunPos = Vector(10, -3, 7);
  _SkyData sky;
  sky.init(p, 1);
  const Matrix& m = sky.sunFrame.m;
  // The third axis is the sun direction itself, copied without rounding. The loop then checks that
  // the three axes have unit length and are perpendicular to each other.
  EXPECT_EQ(m[2], p.sunDir);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(dotf(m[i], m[j]), i == j ? 1.0f : 0.0f, 1e-6f) << i << j;
  EXPECT_EQ(sky.sunFrame.offs, p.sunPos);
  const Vector q(3, 4, 5);
  // The point is off every axis and sunPos is not the origin, so a round trip fails if the inverse
  // mishandles either the rotation or the offset.
  const Vector back = sky.sunFrameInverse.transformPoint(sky.sunFrame.transformPoint(q));
  EXPECT_NEAR(back.x, q.x, 1e-4f);
  EXPECT_NEAR(back.y, q.y, 1e-4f);
  EXPECT_NEAR(back.z, q.z, 1e-4f);
  // A sun along the first helper vector takes the second.
  SunSkyParams h = p;
  // A helper vector parallel to the sun defines no perpendicular direction. The checks below would
  // fail on a zero or NaN axis if the second helper were not taken.
  h.sunDir = normalize(Vector(0.643782f, 0.98432f, 0.324632f));
  _SkyData along;
  along.init(h, 1);
  EXPECT_NEAR(along.sunFrame.m[0].length(), 1.0f, 1e-5f);
  EXPECT_NEAR(dotf(along.sunFrame.m[0], h.sunDir), 0.0f, 1e-5f);
}

// One integer records both events: init adds its thread count and destruction adds 1000, so 8
// means one init for 8 threads and 1008 means that the pools were deleted afterwards. The counter
// is not owned and must outlive the pools.
class CountingPools : public SkySamplerPools {
public:
  explicit CountingPools(int* log) : log(log) {}
  ~CountingPools() override { *log += 1000; }
  void init(int threads) override { *log += threads; }
  int* log;
};

TEST(SkyData, SlotLifecycle) {
  int log = 0;
  _SkyData* slot = nullptr;
  deleteSunLightData(slot);  // an empty slot stays empty
  EXPECT_EQ(slot, nullptr);
  ensureSkyData(slot, SunSkyParams(), 4);
  ASSERT_NE(slot, nullptr);
  // The slot takes ownership: the 1000 added at the end comes from the pools being deleted along
  // with the data. They are attached after the first call, so its 4 threads do not appear in the
  // count.
  slot->samplerPools = new CountingPools(&log);
  _SkyData* first = slot;
  ensureSkyData(slot, SunSkyParams(), 8);  // re-initialised in place, pools rebuilt
  EXPECT_EQ(slot, first);
  EXPECT_EQ(log, 8);
  // The slot is passed by reference, so the caller's pointer is reset to null as well and cannot
  // be left dangling.
  deleteSunLightData(slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(log, 1008);
}

}  // namespace
}  // namespace TUtils
