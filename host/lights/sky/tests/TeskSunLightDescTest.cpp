// The sun's render-time descriptor in process: what Update takes from the
// render (photometric scale, pools by the renderer's class and threads), a
// disabled sun and a foreign shade context, the disc's horizon past 90
// degrees, cast_atmospheric_shadows from one frame to the next, and the
// photons of the photon disc.
#include "host/lights/sky/tests/SunDescFixture.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/host/sdk/ToneOperator.h"
#include "platform/host/trender/WhiteBRDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using TUtils::LightTestContext;
using TUtils::CosineBRDF;
using TUtils::TeskShadeContext;
using TUtils::TracePoint;
using TUtils::Vector;
using TUtils::LightSampler;
using TUtils::TeskPhotonContext;
using TUtils::WhiteBRDF;

constexpr double pi = std::numbers::pi;

struct FixedTone : ToneOperator {
  float unit = 3000;
  float GetPhysicalUnit(TimeValue, Interval&) const override { return unit; }
  Class_ID ClassID() override { return Class_ID(7, 7); }
};

// A shading point at the origin with the normal n.
LightTestContext pointWith(const Vector& n) {
  LightTestContext rc(5);
  rc.at(TracePoint(0, 0, 0), TUtils::normalize(n));
  return rc;
}

TEST(TeskSunLightDesc, UpdateTakesTheScaleAndPoolsOfTheRender) {
  FixedTone tone;
  OtherRenderer other;
  struct Case {
    const char* label;
    bool global;
    Renderer* renderer;  // null: the fixture's Tesk renderer
    bool otherRenderer;
    ToneOperator* tone;
    int threads;
    double scale;
    int pools;
  };
  const Case cases[] = {
      {"no render global context", false, nullptr, false, nullptr, 4, pi / 1500, 0},
      {"Tesk, no tone operator", true, nullptr, false, nullptr, 4, pi / 1500, 4},
      {"Tesk, a tone operator of 3000", true, nullptr, false, &tone, 4, pi / 3000, 4},
      {"Tesk without thread information", true, nullptr, false, nullptr, 0, pi / 1500, 0},
      {"another renderer", true, &other, true, nullptr, 4, pi / 1500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SunDesc s;
    if (c.otherRenderer) s.global.renderer = c.renderer;
    s.global.pToneOp = c.tone;
    s.render.numThreads = c.threads;
    s.update(c.global);
    ASSERT_NE(s.desc->model, nullptr);
    EXPECT_NEAR(s.desc->params.photometricScale, c.scale, 1e-9);
    EXPECT_EQ(s.desc->threads, c.pools);
    LightTestContext rc = pointWith(Vector(0, 0, 1));
    LightSampler* sampler = s.desc->newSampler(rc);
    EXPECT_EQ(sampler != nullptr, c.pools > 0);
    s.desc->releaseSampler(rc, sampler);
  }
  // Without the physical-scale flag (the renderer says no) the scale stays 1.
  SunDesc s;
  static_cast<ITeskRenderer*>(s.scene.GetCurrentRenderer()->GetInterface(teskRendererInterfaceID()))->photometric =
      FALSE;
  s.update();
  EXPECT_EQ(s.desc->params.physicalScaleFlag, 0);
  EXPECT_EQ(s.desc->params.photometricScale, 1.0f);
}

TEST(TeskSunLightDesc, ADisabledSunOrAForeignShadeContextGetsNothing) {
  SunDesc on;
  on.update();
  LightTestContext rc = pointWith(Vector(0, 0, 1));
  RenderGlobalContext global;
  TeskShadeContext sc(rc, &global, 0);
  Point3 normal(0, 0, 1), dir;
  ::Color colour;
  float cosine = 0, diffuse = 0;
  ASSERT_TRUE(on.desc->Illuminate(sc, normal, colour, dir, cosine, diffuse));
  EXPECT_GT(colour.g, 0);
  EXPECT_NEAR(cosine, 0.93273791, 1e-5);
  EXPECT_EQ(diffuse, 1.0f);

  struct ForeignContext : TeskShadeContext {
    using TeskShadeContext::TeskShadeContext;
    Class_ID ClassID() override { return Class_ID(1, 2); }
  } foreign(rc, &global, 0);
  EXPECT_FALSE(on.desc->Illuminate(foreign, normal, colour, dir, cosine, diffuse));

  SunDesc off;
  off.sun->pblock->SetValue(sun_enabled, 0, 0);
  off.update();
  ASSERT_NE(off.desc->model, nullptr);
  LightTestContext dark = pointWith(Vector(0, 0, 1));
  TeskShadeContext darkShade(dark, &global, 0);
  EXPECT_FALSE(off.desc->Illuminate(darkShade, normal, colour, dir, cosine, diffuse));
  CosineBRDF brdf;
  EXPECT_EQ(off.desc->directLight(dark, brdf), TUtils::Color(0.0f));
  EXPECT_EQ(brdf.evals, 0);
  EXPECT_EQ(off.desc->newSampler(dark), nullptr);
  EXPECT_EQ(dark.spawned, 0);
}

TEST(TeskSunLightDesc, ANormalPastTheHorizonWithinTheDiscsRadiusIsLit) {
  // The sun at the zenith, 20 times its size: a disc of about 0.093 rad.
  SunDesc s(Point3(0, 0, 1));
  s.sun->pblock->SetValue(sun_size_multiplier, 0, 20.0f);
  s.sun->pblock->SetValue(sun_shadow_subdivs, 0, 16);
  s.update();
  const double c = s.desc->model->cosSunRadius;
  const double radius = std::acos(c);
  ASSERT_GT(radius, 0.05);
  RenderGlobalContext global;
  struct Case {
    double k;  // the normal's tilt past 90 degrees, in disc radii
    bool lit;
  };
  for (const Case& k : {Case{0.5, true}, Case{0.9, true}, Case{1.02, false}}) {
    SCOPED_TRACE(k.k);
    const double tilt = pi / 2 + k.k * radius;
    LightTestContext rc = pointWith(Vector(float(std::sin(tilt)), 0, float(std::cos(tilt))));
    TeskShadeContext sc(rc, &global, 0);
    Point3 normal, dir;
    ::Color colour(0, 0, 0);
    float cosine = 0, diffuse = 0;
    EXPECT_EQ(bool(s.desc->Illuminate(sc, normal, colour, dir, cosine, diffuse)), k.lit);
    // The part of the disc above the horizon lights; the cosine is past 0.
    if (k.lit) {
      EXPECT_GT(colour.g, 0);
      EXPECT_LT(cosine, 0);
    }
  }
}

// A point whose shadow contexts record the ray flags their rays were traced with.
struct FlagRecorder : LightTestContext {
  struct Shadow : LightTestContext {
    unsigned traced = 0;
    void traceShadowRay(const TUtils::TraceRay& ray, double start, double end, const TUtils::TeskHitResult* from) override {
      traced |= rayFlags;
      LightTestContext::traceShadowRay(ray, start, end, from);
    }
  } shadow;
  TUtils::TeskContext* spawnShadowContext(int, const TUtils::Color&, unsigned flags, const Vector&) override {
    shadow.rayFlags = flags;
    shadow.traced = 0;
    return &shadow;
  }
};

TEST(TeskSunLightDesc, CastAtmosphericShadowsTakesEffectAtTheNextFrame) {
  SunDesc s;
  s.update();
  EXPECT_EQ(s.desc->castAtmosphericShadows, 1);
  FlagRecorder rc;
  rc.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
  WhiteBRDF white;
  s.desc->directLight(rc, white);
  EXPECT_EQ(rc.shadow.traced & TUtils::rayFlagInfiniteShadow, 0u) << "atmospheres cast shadows";
  // Switched off in the middle of the frame: this frame still casts them.
  s.sun->pblock->SetValue(sun_cast_atmospheric_shadows, 0, 0);
  s.desc->directLight(rc, white);
  EXPECT_EQ(rc.shadow.traced & TUtils::rayFlagInfiniteShadow, 0u);
  s.update();
  EXPECT_EQ(s.desc->castAtmosphericShadows, 0);
  s.desc->directLight(rc, white);
  EXPECT_NE(rc.shadow.traced & TUtils::rayFlagInfiniteShadow, 0u) << "the plain shadow trace";
}

TEST(TeskSunLightDesc, PhotonsLeaveTheDiscOfThePhotonEmitRadius) {
  const Point3 z(0.3f, 0.2f, 0.93273791f);
  SunDesc s(z, 100);
  s.sun->pblock->SetValue(sun_photon_emit_radius, 0, 20.0f);
  s.update();
  const Vector w(z.x, z.y, z.z);
  constexpr int n = 2000;
  int inner = 0;
  for (int i = 0; i < n; i++) {
    TeskPhotonContext pc(i + 1);
    s.desc->emitPhoton(pc, 1.0f);
    const Vector o(float(pc.rayOrigin.x), float(pc.rayOrigin.y), float(pc.rayOrigin.z));
    ASSERT_GT(TUtils::dotf(-pc.rayDir, w), 0.9999f);
    // Where the photon crosses the plane of the target (the origin) across the sun.
    const Vector at = o + pc.rayDir * (-TUtils::dotf(o, w) / TUtils::dotf(pc.rayDir, w));
    const float radial = (at - w * TUtils::dotf(at, w)).length();
    ASSERT_LE(radial, 20.02f);
    if (radial < 20.0f / std::sqrt(2.0f)) inner++;
  }
  // Uniform over the disc: half within r / sqrt 2 (4 sigma).
  EXPECT_NEAR(inner, n / 2, 4 * std::sqrt(n * 0.25));
  float a = 0, b = 0;
  LightTestContext rc;
  s.desc->getEmissionPdfs(rc, a, b);
  EXPECT_EQ(a, 1.0f);
  EXPECT_NEAR(b, 1 / (400 * pi), 1e-9);
  float pdf = -1;
  rc.at(TracePoint(Vector(15, 0, 0) - w * (15 * w.x)), Vector(0, 0, 1));
  s.desc->getEmissionDirPdf(rc, Vector(0, 0, -1), pdf);
  EXPECT_NEAR(pdf, 1 / (400 * pi), 1e-9);
  rc.at(TracePoint(Vector(25, 0, 0) - w * (25 * w.x)), Vector(0, 0, 1));
  s.desc->getEmissionDirPdf(rc, Vector(0, 0, -1), pdf);
  EXPECT_EQ(pdf, 0.0f);
}

}  // namespace
