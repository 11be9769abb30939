// The direct light of the loaded library at shading points: shadow rays
// up the beam (bounded by the light's plane only with a beam), photons over
// the beam's disc (chi-square), the sampler path against illuminate, the
// real-time record.
#include "lights/framework/TeskLight.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/TeskPhotonContext.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace {

constexpr double pi = std::numbers::pi;

struct LoadedDirect : LoadedLight {
  LoadedDirect() : LoadedLight("LightDirect", "tesk_LightDirect") {}
};

// Runs illuminate on a point under a light at height 5 and inspects the one shadow ray it casts,
// as recorded by the test context. Each case loads a fresh light, so no parameter carries over.
TEST(LightDirect, ShadowRaysGoStraightUpTheBeam) {
  struct Case {
    const char* label;
    float beamRadius;
    float shadowRadius;
    float end;  // the segment's end, in units of the returned vector
  };
  const Case cases[] = {
      {"no beam: unbounded", 0, 0, 1e18f},
      {"a beam of 2: up to the light's plane", 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDirect L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 5));
    L.set("beamRadius", TeskParamValue::ofFloat(c.beamRadius));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(TracePoint(0.5, -0.25, 0), Vector(0, 0, 1));
    CosineBRDF brdf;
    EXPECT_NEAR(L.light->illuminate(rc, brdf, nullptr).r, 1, 1e-6);
    ASSERT_EQ(rc.shadows.size(), 1u);
    const LightTestContext& shadow = rc.shadows.back();
    ASSERT_EQ(shadow.shadowRays, 1);
    // Exact comparison works because the end is the constant sampleShadowPoint writes to its
    // weight, 1 or 1e18, with no arithmetic on it.
    EXPECT_EQ(shadow.lastShadowEnd, c.end);
    // Straight up, to the foot of the point on the light's plane (z = 5).
    EXPECT_NEAR(shadow.lastShadowRay.dir.x, 0, 1e-6);
    EXPECT_NEAR(shadow.lastShadowRay.dir.y, 0, 1e-6);
    // The vector is not normalised: its length of 5 is the distance to the plane, which is why an
    // end of 1 stops exactly there.
    EXPECT_NEAR(shadow.lastShadowRay.dir.z, 5, 1e-5);
  }
}

// Sorts the photons' start points into 96 cells of equal area, 8 rings by 12 sectors, and tests
// the counts against a flat distribution.
TEST(LightDirect, PhotonsLeaveUniformlyFromTheBeamsDisc) {
  const float R = 2;
  LoadedDirect L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(1, 2, 3));
  L.set("beamRadius", TeskParamValue::ofFloat(R));
  L.set("diffuseMult", TeskParamValue::ofFloat(3));
  L.begin();
  constexpr int rings = 8, sectors = 12, n = 60000;
  std::vector<int> counts(rings * sectors);
  for (int i = 0; i < n; i++) {
    TeskPhotonContext pc(uint64_t(i) + 5);
    // The first flag makes emitPhoton use diffuseMult rather than causticMult; the second makes it
    // fill in emissionDensity, checked below.
    pc.rayFlags = rayFlagDiffusePhoton | rayFlagPhotonDensities;
    L.light->emitPhoton(pc, 0, 0.5f);
    ASSERT_NEAR(pc.rayDir.z, -1, 1e-6) << "down the beam";
    ASSERT_NEAR(pc.rayOrigin.z, 3, 1e-6) << "from the light's plane";
    const double x = pc.rayOrigin.x - 1, y = pc.rayOrigin.y - 2, r = std::hypot(x, y);
    ASSERT_LE(r, R * (1 + 1e-6));
    // Power and density do not depend on the random point, so one photon is enough: 4 x 0.5 x
    // 1.4142135 x 0.5 x 3 is about 4.243, and the density is 1 / (4 pi), about 0.0796.
    if (i == 0) {
      // colour x R^2 x 0.5 x 1.4142135 x share x diffuseMult
      EXPECT_NEAR(pc.power.g, R * R * 0.5 * 1.4142135 * 0.5 * 3, 1e-4);
      EXPECT_NEAR(pc.emissionDensity, 1 / (pi * R * R), 1e-6);
    }
    double phi = std::atan2(y, x);
    // atan2 gives angles from -pi to pi; the shift keeps the sector index from going negative.
    if (phi < 0) phi += 2 * pi;
    // Rings of equal area.
    const int ring = std::min(rings - 1, int(r * r / (R * R) * rings));
    // An angle of pi / 2 falls in sector 3. The clamp here and on the ring catches values that
    // round up to the full circle or the rim, which would index past the last cell.
    const int sector = std::min(sectors - 1, int(phi / (2 * pi) * sectors));
    counts[size_t(ring * sectors + sector)]++;
  }
  // 60000 photons over 96 cells give 625 expected in each.
  const double e = double(n) / (rings * sectors);
  double chi2 = 0;
  for (int k : counts) chi2 += (k - e) * (k - e) / e;
  // The counts must add up to n, which leaves 95 degrees of freedom. gammaQ gives the chance that
  // a uniform emitter would score at least this chi2; only a chance of 1 in 1000 or less fails.
  EXPECT_GT(ChiSquare::gammaQ(0.5 * (rings * sectors - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2;
}

// With radius 0 the disc shrinks to a point, so the photon starts at the light's position whatever
// random numbers it draws.
TEST(LightDirect, NoBeamPhotonsStartAtTheLight) {
  LoadedDirect L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(1, 2, 3));
  L.begin();
  TeskPhotonContext pc(9);
  L.light->emitPhoton(pc, 0, 1);
  EXPECT_NEAR(pc.rayOrigin.x, 1, 1e-9);
  EXPECT_NEAR(pc.rayOrigin.y, 2, 1e-9);
  LightTestContext rc;
  float pdf = 0;
  // pdf starts at 0 and a disabled light would leave it so, hence the check also shows that the
  // light is enabled.
  L.light->getEmissionDirPdf(rc, Vector(0, 0, -1), pdf);
  EXPECT_EQ(pdf, 1e18f) << "an infinite density without a beam";
}

// Checks illuminate against the expected value, then the sampler's eval against illuminate, so a
// wrong result in either path shows up.
TEST(LightDirect, SamplerPathMatchesIlluminate) {
  struct Case {
    const char* label;
    TracePoint point;
    float beamRadius;
    Color opacity;
    float expected;  // intensity 3 x cos 0 x what gets through
  };
  // The light sits at z = 5. A point at z = 6 is at +1 in its frame, behind the plane; 2.5 off the
  // axis is outside radius 2, while 1.5 is inside. The far point gets the full 3, since parallel
  // light has no falloff.
  const Case cases[] = {
      {"in the beam", TracePoint(1.5, 0, 0), 2, Color(0, 0, 0), 3},
      {"in the beam, half shadowed", TracePoint(0, 1.5, 0), 2, Color(0.5f, 0.5f, 0.5f), 1.5f},
      {"outside the beam", TracePoint(2.5, 0, 0), 2, Color(0, 0, 0), 0},
      {"behind the light's plane", TracePoint(0, 0, 6), 0, Color(0, 0, 0), 0},
      {"no beam, far out", TracePoint(100, -40, 0), 0, Color(0, 0, 0), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDirect L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 5));
    L.set("beamRadius", TeskParamValue::ofFloat(c.beamRadius));
    L.set("intensity", TeskParamValue::ofFloat(3));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(c.point, Vector(0, 0, 1));
    // What the test's shadow rays report as blocked: 0 lets the full 3 through, 0.5 leaves 1.5.
    rc.opacity = c.opacity;
    CosineBRDF brdf;
    const Color a = L.light->illuminate(rc, brdf, nullptr);
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    const Color b = s->eval(rc, brdf);
    L.light->releaseSampler(rc, s);
    EXPECT_NEAR(a.r, c.expected, 1e-5f);
    EXPECT_NEAR(b.r, a.r, 1e-5f);
  }
}

TEST(LightDirect, PowerDivisor) {
  // units 1 (photometric_scale 1): lumens over the beam's area times pi,
  // or over 1 without a beam.
  struct Case {
    const char* label;
    float beamRadius;
    double expected;
  };
  // A radius of 2 gives a divisor of 4 x 9.8696, about 39.48, so 1000 lumens become about 25.33.
  const Case cases[] = {{"no beam: divisor 1", 0, 1000}, {"a beam of 2", 2, 1000 / (4 * pi * pi)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDirect L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 5));
    L.set("units", TeskParamValue::ofInt(1));
    L.set("intensity", TeskParamValue::ofFloat(1000));
    L.set("beamRadius", TeskParamValue::ofFloat(c.beamRadius));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    CosineBRDF brdf;
    // The tolerance is relative, as the two expected values differ about fortyfold.
    EXPECT_NEAR(L.light->illuminate(rc, brdf, nullptr).r, c.expected, 1e-5 * c.expected);
  }
}

// Reads the real-time record back as raw floats, for a still light and for three motion samples.
TEST(LightDirect, RealtimeRecord) {
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    LoadedDirect L;
    ASSERT_TRUE(L.ok());
    if (n > 1) {
      L.renderer.getSequenceData().motionBlur.on = 1;
      L.set("nsamples", TeskParamValue::ofInt(n));
    }
    L.at(Vector(1, 2, 3));
    L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 2)));
    L.begin();
    auto* rt = static_cast<RTLightInterface*>(L.plugin->getInterface(EXT_RTLIGHT));
    ASSERT_NE(rt, nullptr);
    RTLightData* record = rt->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 1);
    // Nine floats of header, then a three-float axis per sample: 12 floats for one sample, 18 for
    // three.
    EXPECT_EQ(record->size, int(sizeof(float)) * (9 + 3 * std::max(n, 1)));
    const float* w = static_cast<const float*>(record->data);
    int kind = 0;
    // The first word holds an integer, so its bits are copied out rather than read as a float.
    std::memcpy(&kind, w, 4);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(w[2], 1.0f);
    EXPECT_EQ(w[6], float(n));
    // The z of each axis, at 11, 14 and 17 for three samples. It is 1 because the light is not
    // rotated and its axis points back from the lit side.
    for (int s = 0; s < std::max(n, 1); s++) EXPECT_EQ(w[9 + 3 * s + 2], 1.0f) << "the axis of sample " << s;
    rt->freeRTLightData(record);
  }
}

}  // namespace
