// The omni and ambient lights of the loaded library at one shading point:
// unit conversions, decay, the irradiance packing, the sampler pools, the
// two evaluation paths against each other, and bad values.
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskPhotonContext.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <vector>

using namespace TUtils;

namespace {

// This is 4 times pi squared, about 39.48, and not 4 pi squared as a whole, which would be 157.9.
// An intensity of 1000 in power units therefore comes out as 1000 / 39.48 = 25.33.
constexpr float fourPiSquared = 39.47842f;

// The light at a point 1 below it, straight on.
Color lightAtUnitDistance(LoadedLight& L) {
  // The shading point is fixed at the origin with its normal along +z, so the distance is whatever
  // height the caller gave the light: 1 in most tests, 2 or 4 in the decay test. Call it after
  // L.begin(). With the cosine at 1 and no irradiance sample passed, the result is the light's
  // colour after units and decay.
  LightTestContext rc;
  rc.renderer = &L.renderer;
  rc.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
  CosineBRDF brdf;
  return L.light->illuminate(rc, brdf, nullptr);
}

TEST(LightOmni, IntensityUnits) {
  struct Case {
    const char* label;
    int units;
    float expected;
  };
  const float lumens = 1000.0f / fourPiSquared;  // 25.33
  // The two watt rows are the lumen and lm/m/m/sr rows times 683, so 25.33 becomes about 17300 and
  // 1000 becomes 683000. A unit number outside the known ones, here 7, behaves like unit 0 and
  // leaves the intensity unconverted.
  const Case cases[] = {
      {"default", 0, 1000.0f},       {"lumens", 1, lumens},           {"lm/m/m/sr", 2, 1000.0f},
      {"watts", 3, 683.0f * lumens}, {"w/m/m/sr", 4, 683000.0f},      {"out of range", 7, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 1));
    L.set("units", TeskParamValue::ofInt(c.units));
    L.set("intensity", TeskParamValue::ofFloat(1000));
    L.begin();
    const Color got = lightAtUnitDistance(L);
    // The tolerance is relative because the expected values run from 25 to 683000. At the upper
    // end neighbouring floats are about 0.06 apart, so a fixed 1e-5 could not be met there.
    EXPECT_NEAR(got.r, c.expected, c.expected * 1e-5f);
    EXPECT_NEAR(got.b, c.expected, c.expected * 1e-5f);
  }
}

TEST(LightOmni, PhotometricScales) {
  // photometric_scale over meters_scale squared for power units, the plain
  // photometric scale for luminance units.
  struct Case {
    const char* label;
    int units;
    double photometric, meters;
    float expected;
  };
  // With metres 2 the power unit is divided by 2 squared, giving 1000 / 4 / 39.48 = 6.33, while
  // the luminance unit stays at 1000 because the metre scale does not enter it. The last row shows
  // that the photometric scale does: 1000 * 0.001 = 1.
  const Case cases[] = {
      {"lumens, scale 0.5", 1, 0.5, 1, 0.5f * 1000 / fourPiSquared},
      {"lumens, metres 2", 1, 1, 2, 0.25f * 1000 / fourPiSquared},
      {"lm/m/m/sr, metres 2", 2, 1, 2, 1000.0f},
      {"lm/m/m/sr, scale 0.001", 2, 0.001, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.renderer.getSequenceData().unitsInfo.photometricScale = c.photometric;
    L.renderer.getSequenceData().unitsInfo.metersScale = c.meters;
    L.at(Vector(0, 0, 1));
    L.set("units", TeskParamValue::ofInt(c.units));
    L.set("intensity", TeskParamValue::ofFloat(1000));
    L.begin();
    EXPECT_NEAR(lightAtUnitDistance(L).g, c.expected, c.expected * 1e-5f);
  }
}

TEST(LightOmni, Decay) {
  struct Case {
    const char* label;
    float decay;
    float distance;
    float expected;
  };
  // Each value is 1 / distance^decay, for example 1 / 4^2 = 1/16 in the last row. Distance 1 would
  // give 1 for every decay and prove nothing, so the rows use 2 and 4.
  const Case cases[] = {
      {"none", 0, 2, 1}, {"linear", 1, 2, 0.5f}, {"inverse square", 2, 2, 0.25f}, {"inverse square at 4", 2, 4, 1 / 16.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, c.distance));
    L.set("decay", TeskParamValue::ofFloat(c.decay));
    L.begin();
    EXPECT_NEAR(lightAtUnitDistance(L).r, c.expected, 1e-6f);
  }
}

TEST(LightOmni, IrradiancePacking) {
  struct Case {
    const char* label;
    Color color;
    uint8_t raw[4];
  };
  const Case cases[] = {
      {"halves", Color(1, 0.5f, 0.25f), {64, 32, 16, 129}},
      {"black", Color(0, 0, 0), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 1));
    L.set("color", TeskParamValue::ofColor(c.color));
    L.set("storeWithIrradianceMap", TeskParamValue::ofBool(true));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.irradianceMapField = 1;
    CosineBRDF brdf;
    IrradSample s;
    // The returned colour is dropped because this test is about what illuminate writes into the
    // sample passed as its third argument.
    L.light->illuminate(rc, brdf, &s);
    for (int i = 0; i < 4; i++) EXPECT_EQ(s.raw[i], c.raw[i]) << "byte " << i;
    // Light straight along the normal has no gradient.
    for (int k = 0; k < 3; k++) EXPECT_EQ(s.gradient[k][3], 0) << "gradient " << k;
  }
}

TEST(LightOmni, SamplerPools) {
  LoadedLight L;
  ASSERT_TRUE(L.ok());
  LightTestContext rc;
  rc.renderer = &L.renderer;
  // There is nothing to lend until the render has begun, and the answer is a null pointer, so
  // callers have to check for it.
  EXPECT_EQ(L.light->newSampler(rc), nullptr) << "before renderBegin";
  L.at(Vector(0, 0, 1));
  L.begin();
  std::vector<LightSampler*> lent;
  for (int i = 0; i < 11; i++) lent.push_back(L.light->newSampler(rc));
  // The null check comes before the address arithmetic below, which would mean nothing on a null
  // pointer.
  for (LightSampler* s : lent) ASSERT_NE(s, nullptr);
  // Ten to a block: the first ten are one array, the eleventh lies elsewhere.
  auto* first = reinterpret_cast<char*>(lent[0]);
  // The distance between elements is measured from the first two, since the real sampler type is
  // not known here and may be larger than LightSampler. Going through char* keeps the arithmetic
  // in bytes instead of in units of the base class.
  const ptrdiff_t stride = reinterpret_cast<char*>(lent[1]) - first;
  for (int i = 1; i < 10; i++) EXPECT_EQ(reinterpret_cast<char*>(lent[size_t(i)]) - first, stride * i);
  EXPECT_NE(reinterpret_cast<char*>(lent[10]) - first, stride * 10);
  // A returned sampler is lent again first.
  L.light->releaseSampler(rc, lent[4]);
  // This lends lent[4] out once more, so the loop below returns each of the eleven exactly once.
  EXPECT_EQ(L.light->newSampler(rc), lent[4]);
  for (LightSampler* s : lent) L.light->releaseSampler(rc, s);
  L.frameEnd();
  // The sampler returned last was lent[10], so reuse by latest return would have answered that
  // one. Getting lent[0] shows that frameEnd starts the pool over.
  EXPECT_EQ(L.light->newSampler(rc), lent[0]) << "frameEnd rewinds to the first element";
}

TEST(LightOmni, DeletedWithoutRenderEndItGivesItsPoolsBack) {
  // The leak checker of the sanitizer build sees what the destructor leaves:
  // eleven lends take two blocks of the pool.
  LoadedLight L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(0, 0, 1));
  L.tesk->renderBegin(&L.renderer);
  L.tesk->frameBegin(&L.renderer);
  LightTestContext rc;
  rc.renderer = &L.renderer;
  std::vector<LightSampler*> lent;
  for (int i = 0; i < 11; i++) lent.push_back(L.light->newSampler(rc));
  // Every sampler is handed back before the plugin is deleted, so what is left for the destructor
  // is the pool's own blocks and not samplers still on loan.
  for (LightSampler* s : lent) {
    ASSERT_NE(s, nullptr);
    L.light->releaseSampler(rc, s);
  }
  L.desc->deletePlugin(L.plugin);
  // Clearing the pointer keeps the fixture from holding on to a plugin that no longer exists.
  // Nothing may be called on the light after this.
  L.plugin = nullptr;
}

TEST(LightOmni, SamplerPathMatchesIlluminate) {
  struct Case {
    const char* label;
    float radius;
    Color opacity;
    bool shadows;
  };
  // In the last row the opacity is 1 but shadows are off, so the blocker must count for nothing
  // and the full light arrives. The half opaque row lets half of it through.
  const Case cases[] = {
      {"hard, clear", 0, Color(0, 0, 0), true},
      {"hard, half opaque", 0, Color(0.5f, 0.5f, 0.5f), true},
      {"hard, blocked, shadows off", 0, Color(1, 1, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(1, 0, 2));
    L.set("shadowRadius", TeskParamValue::ofFloat(c.radius));
    L.set("shadows", TeskParamValue::ofBool(c.shadows));
    L.set("intensity", TeskParamValue::ofFloat(30));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.opacity = c.opacity;
    CosineBRDF brdf;
    const Color a = L.light->illuminate(rc, brdf, nullptr);
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    const Color b = s->eval(rc, brdf);
    L.light->releaseSampler(rc, s);
    // 30 * cos / d^2 with d^2 = 5, cos = 2 / sqrt 5, times what gets through.
    const float through = c.shadows ? 1 - c.opacity.r : 1;
    // Unshadowed this is 30 * 0.894 / 5 = 5.37, and 2.68 behind the half opaque blocker. The
    // tolerances below scale with the result, so a row in full shadow would have a tolerance of 0
    // and pass only on an exact zero.
    const float expected = 30 * (2 / std::sqrt(5.0f)) / 5 * through;
    EXPECT_NEAR(a.r, expected, expected * 1e-5f);
    EXPECT_NEAR(b.r, a.r, a.r * 1e-4f);
    // Checked after both evaluations, so a ray left unreleased by either path makes the two
    // numbers differ.
    EXPECT_EQ(rc.spawned, rc.released);
  }
}

TEST(LightOmni, BadValuesGiveNoNaN) {
  struct Case {
    const char* label;
    Vector position;
    int units;
    Color color;
    int nsamples;
  };
  // Each row aims at a different hazard: a conversion applied to a colour with no brightness, a
  // distance of 0 under the decay and the direction, and a negative sample count.
  const Case cases[] = {
      {"black colour in lumens", Vector(0, 0, 1), 1, Color(0, 0, 0), 0},
      {"shading point at the light", Vector(0, 0, 0), 0, Color(1, 1, 1), 0},
      {"nsamples -3", Vector(0, 0, 1), 0, Color(1, 1, 1), -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.at(c.position);
    L.set("units", TeskParamValue::ofInt(c.units));
    L.set("color", TeskParamValue::ofColor(c.color));
    L.set("nsamples", TeskParamValue::ofInt(c.nsamples));
    L.begin();
    const Color got = lightAtUnitDistance(L);
    // Infinity fails here as well as NaN. The value itself is left open, since only its being
    // finite is required.
    EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b));
  }
}

TEST(LightOmni, PhotonDirectionsAreUniform) {
  LoadedLight L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(1, 2, 3));
  L.begin();
  // The 200000 photons fall into 16 * 32 = 512 cells, about 390 per cell on average, which is
  // plenty for a chi-square test.
  ChiSquare::SphereHistogram histogram(16, 32);
  for (int i = 0; i < 200000; i++) {
    // Every photon gets its own context built from its index, so no state carries over from one
    // photon to the next.
    TeskPhotonContext pc(uint64_t(i) + 1);
    pc.rayFlags = rayFlagDiffusePhoton;
    L.light->emitPhoton(pc, 0, 1);
    histogram.add(pc.rayDir);
    if (i == 0) {
      EXPECT_EQ(pc.rayTime, 0) << "without motion blur photons leave at time 0";
      EXPECT_NEAR(pc.rayOrigin.x, 1, 1e-6);
      EXPECT_NEAR(pc.rayOrigin.z, 3, 1e-6);
      EXPECT_NEAR(pc.power.r, 2, 1e-6) << "twice the share times the colour";
    }
  }
  // The density is per unit of solid angle: a constant 1 / (4 pi), about 0.08, integrates to 1
  // over the whole sphere.
  const ChiSquare::Result r = histogram.test([](const Vector&) { return 1 / (4 * 3.14159265358979); });
  EXPECT_GT(r.pValue, 1e-3) << r.details;
}

TEST(LightOmni, PhotonTimes) {
  // Shutter efficiency 1: uniform times; 0.5: the tent 4 min(t, 1 - t) (density 2 at the middle).
  struct Case {
    const char* label;
    float efficiency;
    double (*cdf)(double);
  };
  // The test needs the cumulative form, because a bin's share is the difference of the cdf at its
  // two edges. For the tent, the first of 20 bins holds 2 * 0.05^2 = 0.005 of the photons, and the
  // bin just below the middle 0.5 - 0.405 = 0.095.
  const Case cases[] = {
      {"uniform", 1.0f, [](double t) { return t; }},
      {"tent", 0.5f, [](double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    // Motion blur has to be on, as without it photons leave at time 0 and all of them would land
    // in the first bin.
    L.renderer.getSequenceData().motionBlur.on = 1;
    L.renderer.getSequenceData().shutterEfficiency.shutterEfficiency = c.efficiency;
    L.begin();
    constexpr int bins = 20, n = 100000;
    std::vector<int> counts(bins);
    for (int i = 0; i < n; i++) {
      TeskPhotonContext pc(uint64_t(i) + 7);
      L.light->emitPhoton(pc, 0, 1);
      ASSERT_GE(pc.rayTime, 0);
      ASSERT_LT(pc.rayTime, 1);
      // The two assertions above keep the index from going below zero or far past the end, and the
      // min guards the last bin against rounding in the product.
      counts[size_t(std::min(bins - 1, int(pc.rayTime * bins)))]++;
    }
    double chi2 = 0;
    for (int b = 0; b < bins; b++) {
      // This is the expected count in the bin. It is also the divisor below, so no bin may have a
      // zero share; the smallest here is the tent's end bin with 500 of 100000.
      const double e = n * (c.cdf(double(b + 1) / bins) - c.cdf(double(b) / bins));
      chi2 += (counts[size_t(b)] - e) * (counts[size_t(b)] - e) / e;
    }
    // gammaQ of half the degrees of freedom and half chi2 is the chance of a deviation at least
    // this large. There are bins - 1 = 19 degrees of freedom because the counts must add up to n.
    EXPECT_GT(ChiSquare::gammaQ(0.5 * (bins - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2;
  }
}

TEST(LightOmni, ScaledToZeroIsOffAndSaysSo) {
  LoadedLight L;
  ASSERT_TRUE(L.ok());
  RecordingProgress progress;
  L.renderer.getSequenceData().progress = &progress;
  L.plugin->setPluginName("bulb");
  // The zero matrix collapses the light's scale while the offset still puts it 1 above the point,
  // where an unscaled light would give a plain non-zero result.
  L.set("transform", TeskParamValue::ofTransform(Transform(Matrix::zero(), Vector(0, 0, 1))));
  L.begin();
  const Color got = lightAtUnitDistance(L);
  // The comparison is exact: the light must be off, not merely dim.
  EXPECT_EQ(got.r, 0);
  int said = 0;
  // The name is searched for together with its quotes, and only line entries count. A total of
  // exactly 1 also rules out a warning repeated when the light is evaluated.
  for (const RecordingProgress::Entry& e : progress.entries())
    if (e.entry == RecordingProgress::entryLine && e.text.find("\"bulb\"") != std::string::npos) said++;
  EXPECT_EQ(said, 1) << "one warning naming the light";
}

TEST(LightAmbient, BlendsWithThePlainColour) {
  // A point 2 below and 1 aside: the omni term is 30 cos / d^2 (nothing in
  // full shadow); the plain term is the colour along the normal (cos 1, no
  // decay, no shadow).
  const float omni = 30 * (2 / std::sqrt(5.0f)) / 5;
  struct Case {
    const char* label;
    float shade;  // < 0: the default
    float opacity;
    float expected;
  };
  // Each result is shade * omni + (1 - shade) * 30, with shadow removing only the omni part. By
  // default that is 0.45 * 5.37 + 0.55 * 30 = 18.9 in the clear and 16.5 in full shadow, so a
  // blend below 1 never goes fully dark.
  const Case cases[] = {
      {"all omni", 1, 0, omni},
      {"all omni, shadowed", 1, 1, 0},
      {"plain", 0, 0, 30},
      {"plain, shadowed", 0, 1, 30},
      {"default blend", -1, 0, 0.45f * omni + 0.55f * 30},
      {"default blend, shadowed", -1, 1, 0.55f * 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L("LightAmbient");
    ASSERT_TRUE(L.ok());
    L.at(Vector(1, 0, 2));
    L.set("intensity", TeskParamValue::ofFloat(30));
    if (c.shade >= 0) L.set("ambient_shade", TeskParamValue::ofFloat(c.shade));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.opacity = Color(c.opacity);
    CosineBRDF brdf;
    EXPECT_NEAR(L.light->illuminate(rc, brdf, nullptr).r, c.expected, 1e-4f);
  }
}

}  // namespace
