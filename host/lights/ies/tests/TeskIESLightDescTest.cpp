// The IES light's descriptor in process (the light made through the host's
// loader, on a host-scene node 2 above a shading point that faces it, with
// a context that counts the shadow rays and samples the core is asked for):
// the web rotation's axes, the point path against the file's candela, one
// shadow ray, the area path's sample count, a point-shaped profile, the
// cutoff, Illuminate under the renderer's shade context and another, and
// the photons' directions and weights.
#include "host/lights/ies/tests/TeskIESDescFixture.h"
#include "lights/iesprofile/IESProfile.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/host/trender/WhiteBRDF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TUtils;

namespace {

TEST(TeskIESLightDesc, RotationYTurnsTheAxesWithItsSignReversed) {
  LitPoint p;
  p.set(ies_rotation_Y, 90.0f);
  p.update();
  const Vector x = p.desc->axes[0], z = p.desc->axes[2];
  EXPECT_NEAR(x.x, 0, 1e-6);
  EXPECT_NEAR(x.z, -1, 1e-6);  // the new X axis is minus the old Z
  EXPECT_NEAR(z.x, 1, 1e-6);   // the new Z axis is the old X
  EXPECT_NEAR(z.z, 0, 1e-6);
  // The inverse takes the turned axes back.
  const Vector back = p.desc->inverseAxes[0] * x.x + p.desc->inverseAxes[1] * x.y + p.desc->inverseAxes[2] * x.z;
  EXPECT_NEAR(back.x, 1, 1e-6);
}

TEST(TeskIESLightDesc, PointPathIsTheCandelaWithOneShadowRay) {
  TESK_REQUIRE_TEST_DATA();
  for (int n = 1; n <= 5; n++) {
    SCOPED_TRACE(iesPath(n));
    LitPoint p;
    p.light.pb()->SetValue(ies_use_light_shape, 0, int(iesShapeNone));
    p.loadFile(n);
    WhiteBRDF white;
    const TUtils::Color c = p.desc->directLight(p.rc, white);
    // power = the file's flux: the reader's intensity (candela over pi) times
    // pi / 1500, over 2^2, at normal incidence.
    const double expected = p.nadir() / 1500 / 4;
    EXPECT_NEAR(c.r, expected, 0.005 * expected);
    EXPECT_EQ(p.rc.shadow.traces, 1);
  }
}

TEST(TeskIESLightDesc, SwitchesCutoffAndFacingAwayGiveBlackWithoutRays) {
  struct Case {
    const char* label;
    ParamID id;
    float value;
    bool facingAway;
  };
  const Case cases[] = {
      {"enabled off", ies_enabled, 0, false},
      {"cutoff above the estimate", ies_cutoff, 1e6f, false},
      {"a black colour", ies_color, 0, false},
      {"the point faces away", ies_cutoff, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LitPoint p;
    if (c.id == ies_enabled) p.light.pb()->SetValue(c.id, 0, int(c.value));
    else if (c.id == ies_color) p.light.pb()->SetValue(c.id, 0, ::Color(0, 0, 0));
    else p.set(c.id, c.value);
    if (c.facingAway) p.rc.rayresult.normal = Vector(0, 0, -1);
    p.update();
    WhiteBRDF white;
    const TUtils::Color got = p.desc->directLight(p.rc, white);
    EXPECT_EQ(got.r + got.g + got.b, 0);
    EXPECT_EQ(p.rc.shadow.traces, 0);
  }
}

TEST(TeskIESLightDesc, AreaPathAsksForSubdivsSquaredAndAPointShapeTracesOnce) {
  struct Case {
    const char* label;
    int shape, subdivs, mode;
    int samplesAsked, traces;
  };
  const Case cases[] = {
      {"a rectangle, 8 subdivisions", iesRectangle, 8, 2, 64, 64},
      {"a rectangle, shadows only", iesRectangle, 3, 1, 9, 9},
      {"a point shape is a point light", iesPoint, 8, 2, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LitPoint p;
    p.light.pb()->SetValue(ies_use_light_shape, 0, c.mode);
    p.light.pb()->SetValue(ies_shape_subdivs, 0, c.subdivs);
    p.light.pb()->SetValue(ies_override_shape, 0, 1);
    p.light.pb()->SetValue(ies_shape, 0, c.shape);
    p.set(ies_width, 0.5f);
    p.set(ies_length, 0.5f);
    p.update();
    EXPECT_EQ(p.desc->shapeMode, c.shape == iesPoint ? 0 : c.mode);
    WhiteBRDF white;
    const TUtils::Color got = p.desc->directLight(p.rc, white);
    EXPECT_GT(got.r, 0);
    EXPECT_EQ(p.rc.samplesAsked, c.samplesAsked);
    EXPECT_EQ(p.rc.shadow.traces, c.traces);
  }
}

TEST(TeskIESLightDesc, IlluminateIsDirectLightOnTheWhiteBRDFUnderTheRenderersContextOnly) {
  TESK_REQUIRE_TEST_DATA();
  LitPoint p;
  p.loadFile(2);
  p.rc.rayresult.hitPoint = TracePoint(0.4, -0.3, 0);
  WhiteBRDF white;
  const TUtils::Color direct = p.desc->directLight(p.rc, white);
  RenderGlobalContext global;
  TeskShadeContext sc(p.rc, &global, 0);
  Point3 normal(0, 0, 1), dir;
  ::Color colour;
  float cosine = -1, diffuse = 0;
  ASSERT_TRUE(p.desc->Illuminate(sc, normal, colour, dir, cosine, diffuse));
  EXPECT_FLOAT_EQ(colour.r, direct.r);
  EXPECT_FLOAT_EQ(colour.b, direct.b);
  EXPECT_EQ(diffuse, 1.0f);
  const double d = std::sqrt(0.16 + 0.09 + 4);
  EXPECT_NEAR(cosine, 2 / d, 1e-5);
  EXPECT_NEAR(dir.x, -0.4 / d, 1e-5);

  struct ForeignContext : TeskShadeContext {
    using TeskShadeContext::TeskShadeContext;
    Class_ID ClassID() override { return Class_ID(1, 2); }
  } foreign(p.rc, &global, 0);
  colour = ::Color(7, 7, 7);
  EXPECT_FALSE(p.desc->Illuminate(foreign, normal, colour, dir, cosine, diffuse));
}

TEST(TeskIESLightDesc, PhotonsLeaveUniformlyWeightedByTheProfile) {
  TESK_REQUIRE_TEST_DATA();
  LitPoint p;
  p.loadFile(3);
  IESProfile profile;
  ASSERT_EQ(profile.load(iesPath(3).c_str()), nullptr);
  constexpr int kPhotons = 100000, kCones = 8;
  const float weight = 0.25f;
  TeskPhotonContext pc(7);
  Vector mean(0, 0, 0);
  double power[kCones] = {}, lookups[kCones] = {};
  int counts[kCones] = {};
  for (int i = 0; i < kPhotons; i++) {
    p.desc->emitPhoton(pc, weight);
    const Vector d = pc.rayDir;
    mean += d;
    // Cones about the nadir (-z) of equal angle steps out to 90 degrees.
    const float angle = std::acos(std::clamp(-d.z, -1.0f, 1.0f));
    const int cone = int(angle / (1.5707964f / kCones));
    if (cone >= kCones) continue;
    power[cone] += pc.power.r / (p.desc->colour.r * 2 * weight);
    lookups[cone] += profile.getIntensity(d, iesSmooth, false);
    counts[cone]++;
  }
  mean = mean / float(kPhotons);
  EXPECT_LT(mean.length(), 0.01f);
  for (int k = 0; k < kCones; k++) {
    SCOPED_TRACE("cone " + std::to_string(k));
    ASSERT_GT(counts[k], 0);
    EXPECT_NEAR(power[k] / counts[k], lookups[k] / counts[k], 0.02 * lookups[k] / counts[k]);
  }
}

}  // namespace
