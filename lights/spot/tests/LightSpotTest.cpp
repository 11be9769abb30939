// The spot light of the loaded library at shading points: the sampler's
// densities, photons against the inner cone (chi-square), the culling cone,
// the sampler path against illuminate, the real-time record, the flags its
// textures are read with, the flags it hands the BRDF on diffuse rays, and
// points exactly on the edge of a ramp of no width.
#include "lights/framework/LightCulling.h"
#include "lights/framework/TeskLight.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/TeskPhotonContext.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace {

constexpr double pi = std::numbers::pi;

// Tests that loop over cases build a new one in each pass, so that a parameter set for one case
// cannot reach the next. ok() is asserted before the light is touched.
struct LoadedSpot : LoadedLight {
  LoadedSpot() : LoadedLight("LightSpot", "tesk_LightSpot") {}
};

// The density is 1 / (1 - cos(half cone)), with the 2 pi of the solid angle left out. For a cone
// of pi/2 the half is pi/4, its cosine 0.7071, and 1 / 0.2929 = 3.414.
TEST(LightSpot, SampleDensityIsTheInverseConeFraction) {
  struct Case {
    const char* label;
    double cone;
    double expected;
  };
  const Case cases[] = {{"cone pi/2", pi / 2, 3.414}, {"cone 1", 1, 1 / (1 - std::cos(0.5))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedSpot L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 2));
    L.set("coneAngle", TeskParamValue::ofFloat(c.cone));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    float weight = 0, pdf = 0;
    s->getSamplePdfs(rc, weight, pdf);
    L.light->releaseSampler(rc, s);
    EXPECT_EQ(weight, 1.0f);
    EXPECT_NEAR(pdf, c.expected, 1e-3 * c.expected);
  }
}

TEST(LightSpot, CullingConeIsTheOuterCone) {
  struct Case {
    const char* label;
    float cone, penumbra;
    double expected;
    int planes;
  };
  const Case cases[] = {
      {"cone 1, penumbra 0.2", 1, 0.2f, 1.2, 6},
      {"cone 1, penumbra -0.2", 1, -0.2f, 1.2, 6},
      {"cone 3, penumbra 0.5: a half space", 3, 0.5f, pi, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedSpot L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(1, 2, 3));
    L.set("coneAngle", TeskParamValue::ofFloat(c.cone));
    L.set("penumbraAngle", TeskParamValue::ofFloat(c.penumbra));
    L.begin();
    // The interface is asked of the plugin by its id because the light has several base classes,
    // whose parts lie at different addresses within the object.
    auto* cull = static_cast<AcceleratedSpotLightInterface*>(L.plugin->getInterface(EXT_ACCEL_LIGHT));
    ASSERT_NE(cull, nullptr);
    Vector apex, axis;
    float angle = 0;
    cull->getCone(apex, axis, angle);
    EXPECT_NEAR(angle, c.expected, 1e-6);
    EXPECT_NEAR(apex.x, 1, 1e-6);
    EXPECT_NEAR(apex.z, 3, 1e-6);
    EXPECT_NEAR(axis.z, -1, 1e-6) << "the beam runs down the light's -z axis";
    EXPECT_EQ(cull->containsPoint(Vector(0, 0, 100)), 1);
    Table<Plane> planes;
    cull->getBoundingPlanes(planes);
    EXPECT_EQ(planes.count(), c.planes);
  }
}

TEST(LightSpot, PhotonsFillTheInnerConeUniformly) {
  // Cone 1 with a positive penumbra: photons stay within 0.5 rad of the
  // beam, uniform in cos(theta) and phi there.
  LoadedSpot L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(1, 2, 3));
  L.set("coneAngle", TeskParamValue::ofFloat(1));
  L.set("penumbraAngle", TeskParamValue::ofFloat(0.3));
  L.set("causticMult", TeskParamValue::ofFloat(2));
  L.begin();
  const double cosHalf = std::cos(0.5);
  // 10 x 16 = 160 cells for 80000 photons gives 500 expected in each, plenty for the chi-square
  // approximation to hold.
  constexpr int zBins = 10, phiBins = 16, n = 80000;
  std::vector<int> counts(zBins * phiBins);
  for (int i = 0; i < n; i++) {
    // A new context seeded from the photon's index makes the run repeatable, so the statistical
    // check at the end cannot pass on one run and fail on the next.
    TeskPhotonContext pc(uint64_t(i) + 3);
    // Asks for the densities too; emissionDensity is checked on the first photon.
    pc.rayFlags = rayFlagPhotonDensities;
    L.light->emitPhoton(pc, 0, 0.5f);
    const Vector d = pc.rayDir;
    ASSERT_NEAR(d.length(), 1, 1e-5);
    const double c = -d.z;  // the cosine off the beam
    ASSERT_GE(c, cosHalf - 1e-6) << "a photon outside the inner cone";
    // For the half angle 0.5 the power is 0.1224 and the density 8.17. Their product is 1, the
    // share 0.5 times the multiplier 2, so the size of the cone cancels between them.
    if (i == 0) {
      EXPECT_NEAR(pc.rayOrigin.y, 2, 1e-6);
      EXPECT_EQ(pc.rayTime, 0);
      // colour x (1 - cos half) x share x causticMult
      EXPECT_NEAR(pc.power.r, (1 - cosHalf) * 0.5 * 2, 1e-6);
      EXPECT_NEAR(pc.emissionDensity, 1 / (1 - cosHalf), 1e-4);
    }
    // Equal steps of the cosine cover equal solid angles, so a uniform cone fills these bins
    // evenly. The value runs from 0 on the beam to 10 at the rim, where min keeps it in bin 9.
    const int zi = std::min(zBins - 1, int((1 - c) / (1 - cosHalf) * zBins));
    double phi = std::atan2(double(d.y), double(d.x));
    // atan2 answers within -pi to pi; negative angles are moved up a turn so that the bin index
    // starts at 0.
    if (phi < 0) phi += 2 * pi;
    const int pj = std::min(phiBins - 1, int(phi / (2 * pi) * phiBins));
    counts[size_t(zi * phiBins + pj)]++;
  }
  const double e = double(n) / (zBins * phiBins);
  double chi2 = 0;
  for (int k : counts) chi2 += (k - e) * (k - e) / e;
  // The counts must add up to n, which leaves 159 degrees of freedom for the 160 cells. gammaQ of
  // half of each number is the chance of a chi-square at least this large, and only a chance of
  // 0.001 or less fails.
  EXPECT_GT(ChiSquare::gammaQ(0.5 * (zBins * phiBins - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2;
}

TEST(LightSpot, EmissionDirectionDensity) {
  LoadedSpot L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(0, 0, 3));
  L.set("coneAngle", TeskParamValue::ofFloat(1));
  L.begin();
  LightTestContext rc;
  rc.renderer = &L.renderer;
  // No density can be negative, so a -1 that survives the call proves that nothing was written.
  float pdf = -1;
  // The density is answered along the transform's z axis within the half cone.
  L.light->getEmissionDirPdf(rc, Vector(0, 0, 1), pdf);
  EXPECT_NEAR(pdf, 1 / (1 - std::cos(0.5)), 1e-4);
  pdf = -1;
  L.light->getEmissionDirPdf(rc, Vector(1, 0, 0), pdf);
  EXPECT_EQ(pdf, -1) << "outside: left untouched";
  LoadedSpot off;
  ASSERT_TRUE(off.ok());
  off.set("enabled", TeskParamValue::ofBool(false));
  off.begin();
  pdf = -1;
  // The direction is the one that was given a density above, so it is the enabled switch and not
  // the cone that keeps the light silent.
  off.light->getEmissionDirPdf(rc, Vector(0, 0, 1), pdf);
  EXPECT_EQ(pdf, -1) << "a disabled light leaves it untouched";
}

// Both paths must give the same colour. From the height 2 the points lie at 0, 0.503 (just past
// the half cone 0.5), 0.337 towards +y (past the top door's 0.3) and 0.983 (past the penumbra's
// outer edge 0.7).
TEST(LightSpot, SamplerPathMatchesIlluminate) {
  struct Case {
    const char* label;
    TracePoint point;
    Color opacity;
  };
  const Case cases[] = {
      {"on the axis", TracePoint(0, 0, 0), Color(0, 0, 0)},
      {"in the penumbra", TracePoint(1.1, 0, 0), Color(0, 0, 0)},
      {"behind a door's ramp, half shadowed", TracePoint(0.3, 0.7, 0), Color(0.5f, 0.5f, 0.5f)},
      {"outside the cone", TracePoint(3, 0, 0), Color(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedSpot L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 2));
    L.set("coneAngle", TeskParamValue::ofFloat(1));
    L.set("penumbraAngle", TeskParamValue::ofFloat(0.2));
    L.set("barnDoor", TeskParamValue::ofBool(true));
    L.set("barnDoorTop", TeskParamValue::ofFloat(0.3));
    L.set("intensity", TeskParamValue::ofFloat(30));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(c.point, Vector(0, 0, 1));
    rc.opacity = c.opacity;
    CosineBRDF brdf;
    const Color a = L.light->illuminate(rc, brdf, nullptr);
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    const Color b = s->eval(rc, brdf);
    L.light->releaseSampler(rc, s);
    // The tolerance is relative, with a tiny floor so that the comparison still has some width
    // where both colours are zero.
    EXPECT_NEAR(b.r, a.r, 1e-4f * a.r + 1e-9f);
    // Checked after both calls on the same context, so a surface left behind by either path is
    // caught.
    EXPECT_EQ(rc.rayresult.shadeData, nullptr) << "the light's surface is taken out again";
  }
}

// The record is a run of 4-byte words: 13 of header, 9 per sample for the inverse matrices, then 3
// per sample for the positions, which makes 12 n + 13. One sample takes 25 words, three take 49.
TEST(LightSpot, RealtimeRecord) {
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    LoadedSpot L;
    ASSERT_TRUE(L.ok());
    if (n > 1) {
      // Several time samples need motion blur switched on as well as nsamples, and both are set
      // ahead of begin like the other parameters.
      L.renderer.getSequenceData().motionBlur.on = 1;
      L.set("nsamples", TeskParamValue::ofInt(n));
    }
    L.at(Vector(1, 2, 3));
    L.set("coneAngle", TeskParamValue::ofFloat(1));
    L.set("penumbraAngle", TeskParamValue::ofFloat(0.2));
    L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 2)));
    L.begin();
    auto* rt = static_cast<RTLightInterface*>(L.plugin->getInterface(EXT_RTLIGHT));
    ASSERT_NE(rt, nullptr);
    RTLightData* record = rt->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 3);
    EXPECT_EQ(record->size, int(sizeof(float)) * (12 * n + 13));
    const float* w = static_cast<const float*>(record->data);
    int kind = 0;
    // The first word holds an integer among floats, so its bytes are copied out instead of being
    // read as a float.
    std::memcpy(&kind, w, 4);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(w[1], 0.5f);
    EXPECT_EQ(w[3], 2.0f);
    EXPECT_NEAR(w[6], std::cos(0.5), 1e-6);
    EXPECT_NEAR(w[7], std::cos(0.5) - std::cos(0.2), 1e-6);
    // The header carries the sample count and then the word at which the matrices start, 13.
    EXPECT_EQ(w[9], float(n));
    EXPECT_EQ(w[10], 13.0f);
    EXPECT_EQ(w[13], 1.0f) << "the inverse matrix of the first sample";
    // The positions follow the last matrix: word 22 for one sample, 13 + 27 = 40 for three.
    const int position = n <= 1 ? 22 : 13 + 9 * n;
    EXPECT_EQ(w[position], 1.0f);
    EXPECT_EQ(w[position + 1], 2.0f);
    EXPECT_EQ(w[position + 2], 3.0f);
    rt->freeRTLightData(record);
  }
}

TEST(LightSpot, TexturesAreReadWithTheTextureEvaluationFlags) {
  struct Case {
    const char* label;
    const char* param;
    unsigned rayFlags;  // the context's own
  };
  const Case cases[] = {
      {"colour texture", "color_tex", 0},
      {"intensity texture", "intensity_tex", 0},
      {"colour texture, one of the flags already set", "color_tex", rayFlagGI | rayFlagNoUVWCache},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Declared before the light, so it is destroyed after it and the texture's provider outlasts
    // the light that refers to it.
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    LoadedSpot L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 2));
    L.set(c.param, TeskParamValue::ofPlugin(plugins.flagsTexture()));
    L.set("decay", TeskParamValue::ofFloat(0));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.rayFlags = c.rayFlags;
    expectTexturesReadWithTheEvaluationFlags(L, rc);
  }
}

TEST(LightSpot, DiffuseRaysTakeSpecularLightOnlyForReflectiveCaustics) {
  LoadedSpot L;
  ASSERT_TRUE(L.ok());
  L.at(Vector(0, 0, 2));
  L.begin();
  expectSpecularOnDiffuseRaysOnlyForReflectiveCaustics(L);
}

TEST(LightSpot, PointOnARampOfNoWidthIsOutside) {
  // The light 4 above the origin, the point 3 to the side: the direction to
  // the light is (-0.6, 0, 0.8) in the light's frame, 5 long, so that the
  // light's own arithmetic gives exactly these angles. A cone (or barn door)
  // whose edge is that angle, with no penumbra, leaves the point outside; a
  // float step wider takes it in.
  Vector q(-3, 0, 4);
  q = q / q.length();
  const float theta = std::acos(std::clamp(q.z, -1.0f, 1.0f));
  // The cone's angle and the door's are both about 0.6435 here but come from different functions,
  // so they may differ in the last bit. Each edge therefore has to be built from its own formula.
  const float door = std::atan2(-q.x, q.z);
  // The next float up; 10 only gives the direction, being larger than the angles used here.
  const auto wider = [](float a) { return std::nextafter(a, 10.0f); };
  // The smooth ramp compares cosines: the half angle whose cosine is q.z,
  // and the first one past it whose cosine is below.
  float cubicHalf = theta;
  // Starts 16 floats below theta and then climbs up to 32, so the search covers both sides of
  // theta.
  for (int k = 0; k < 16; k++) cubicHalf = std::nextafter(cubicHalf, 0.0f);
  for (int k = 0; k < 32 && std::cos(cubicHalf) != q.z; k++) cubicHalf = wider(cubicHalf);
  ASSERT_EQ(std::cos(cubicHalf), q.z) << "no half angle with that cosine";
  float cubicInside = wider(cubicHalf);
  // Near this angle the cosine falls by only 0.6 of what the angle gains, and the two have the
  // same float spacing. Neighbouring angles can therefore round to one cosine, and a single step
  // may not be enough to get inside.
  for (int k = 0; k < 16 && std::cos(cubicInside) >= q.z; k++) cubicInside = wider(cubicInside);
  struct Case {
    const char* label;
    float halfCone;
    int falloff;
    float door;  // 0: no barn doors
    bool lit;
  };
  const Case cases[] = {
      {"linear, on the cone's edge", theta, 0, 0, false},
      {"linear, a step inside", wider(theta), 0, 0, true},
      {"smooth cubic, on the cone's edge", cubicHalf, 1, 0, false},
      {"smooth cubic, a step inside", cubicInside, 1, 0, true},
      {"on a barn door's edge", 1.2f, 0, door, false},
      {"a step inside the barn doors", 1.2f, 0, wider(door), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedSpot L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 4));
    // The parameter is the full cone, which the light halves. Doubling and halving a float are
    // exact, so the light ends up with the very bits chosen above.
    L.set("coneAngle", TeskParamValue::ofFloat(2 * c.halfCone));
    L.set("falloffType", TeskParamValue::ofInt(c.falloff));
    // Without decay the distance 5 does not dim the light, and a lit point shows the bare cosine 4
    // / 5.
    L.set("decay", TeskParamValue::ofFloat(0));
    // The half cone 1.2 of these cases is far wider than the point's 0.6435, so the doors alone
    // decide. All four get the same angle, which spares the test from knowing which side the point
    // is on.
    if (c.door > 0) {
      L.set("barnDoor", TeskParamValue::ofBool(true));
      for (const char* side : {"barnDoorLeft", "barnDoorRight", "barnDoorTop", "barnDoorBottom"})
        L.set(side, TeskParamValue::ofFloat(c.door));
    }
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(TracePoint(3, 0, 0), Vector(0, 0, 1));
    CosineBRDF brdf;
    const float got = L.light->illuminate(rc, brdf, nullptr).r;
    // Inside: the cosine 0.8, less the drop-off curve's 1.6e-7.
    if (c.lit) EXPECT_NEAR(got, 0.8f, 1e-5f);
    else EXPECT_EQ(got, 0.0f);
  }
}

}  // namespace
