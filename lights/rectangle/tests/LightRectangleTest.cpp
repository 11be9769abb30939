// The rectangle light of the loaded library at shading points: irradiance
// against the closed form of a parallel rectangle, the sides, a textured
// light against the untextured one, the densities against the records, the
// photons' power and faces, the visible quad in a ray server and the
// real-time record.
#include "lights/framework/tests/LightTestFixture.h"
#include "lights/rectangle/RectangleLight.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskTexture.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace TUtils;

namespace {

constexpr double pi = 3.14159265358979323846;

// E / (pi L) at a point straight below the corner of an a x b rectangle at
// height h (a parallel rectangle's form factor).
double cornerFactor(double a, double b, double h) {
  // A and B are the side lengths in units of the height, so only the proportions matter. For a 1 x
  // 1 corner at height 1 both terms are 0.7071 * atan(0.7071) = 0.4352, and their sum over 2 pi is
  // 0.1385. Four such corners meet over the centre of a 2 x 2 rectangle and give 0.5541. The
  // height must not be zero, since both sides are divided by it.
  const double A = a / h, B = b / h;
  return (A / std::sqrt(1 + A * A) * std::atan(B / std::sqrt(1 + A * A)) +
          B / std::sqrt(1 + B * B) * std::atan(A / std::sqrt(1 + B * B))) /
         (2 * pi);
}

// The factor of the rectangle [x0, x1] x [y0, y1] at height h over the origin.
double rectFactor(double x0, double x1, double y0, double y1, double h) {
  // f is the corner factor of the rectangle from the origin to (x, y), signed by the quadrant, so
  // adding and subtracting the four corners works whether or not the origin lies below the
  // rectangle. For [-1, 1] x [-1, 1] the two mixed corners are negative and are subtracted,
  // leaving 4 * 0.1385. For a rectangle wholly to one side the excess strips cancel. A coordinate
  // of 0 contributes 0.
  auto f = [&](double x, double y) { return (x < 0 ? -1 : 1) * (y < 0 ? -1 : 1) * cornerFactor(std::fabs(x), std::fabs(y), h); };
  return f(x1, y1) - f(x0, y1) - f(x1, y0) + f(x0, y0);
}

// Refreshes a test texture's bound parameters, as the core does at frame start.
void refresh(Plugin* tex) { static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr); }

// A rectangle light loaded through the plugin library and placed at a centre. The constructor sets
// the parameters but does not begin the light: a test checks L.ok(), sets what else it needs, then
// calls L.begin() and only afterwards samples or reads derived fields. If loading failed the
// constructor returns early and leaves the light unset.
struct RectAt {
  LoadedLight L{"LightRectangle", "tesk_LightRectangle"};
  explicit RectAt(const Vector& centre, const Matrix& m = Matrix::identity()) {
    if (!L.ok()) return;
    L.set("cutoffThreshold", TeskParamValue::ofFloat(0));
    L.set("transform", TeskParamValue::ofTransform(Transform(m, centre)));
  }
  // The downcast goes through TeskPlugin because static_cast has to follow the class hierarchy to
  // adjust the pointer. It is not checked at run time, so it relies on the plugin really being a
  // RectangleLight and on L.ok() having been asserted before.
  RectangleLight& rect() { return *static_cast<RectangleLight*>(static_cast<TeskPlugin*>(L.plugin)); }
  double light(const TracePoint& p, const Vector& n, int runs = 8, double* spread = nullptr) {
    return meanIllumination(L, p, n, runs, spread);
  }
};

TEST(LightRectangle, IrradianceOfTheDefaultLightFollowsTheClosedForm) {
  // The default light is 2 x 2. A point under its centre sees four 1 x 1 corners, a point under
  // one of its corners sees a single 2 x 2 corner. The two literal checks that follow test the
  // helper formula itself, so that an error in it cannot hide behind the light's answer.
  const double centre = 4 * cornerFactor(1, 1, 1), corner = cornerFactor(2, 2, 1);
  ASSERT_NEAR(centre, 0.5541, 1e-4);
  ASSERT_NEAR(corner, 0.2078, 1e-4);
  // The third point is not under the light, so its rectangle is given relative to the point: x
  // runs from -1 - 2.5 = -3.5 to 1 - 2.5 = -1.5, and y from -1 + 0.5 = -0.5 to 1 + 0.5 = 1.5.
  const struct {
    const char* label;
    TracePoint p;
    double expected;
  } cases[] = {{"under the centre", TracePoint(0, 0, 0), centre},
               {"under a corner", TracePoint(1, 1, 0), corner},
               {"off to the side", TracePoint(2.5, -0.5, 0), rectFactor(-3.5, -1.5, -0.5, 1.5, 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.begin();
    // The light's answer is a mean over random samples, hence a relative tolerance of 1 % rather
    // than an exact comparison.
    EXPECT_NEAR(r.light(c.p, Vector(0, 0, 1)), c.expected, 0.01 * c.expected);
  }
}

// The matrix negates both Y and Z, which is a half turn about X: the light faces away from the
// point without being mirrored.
TEST(LightRectangle, SidesOfTheLight) {
  // The light at height 1 facing up (its -Z turned to +Z); the point below.
  const Matrix up(Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, -1));
  const double centre = 4 * cornerFactor(1, 1, 1);
  const struct {
    const char* label;
    bool doubleSided;
    double expected;
  } cases[] = {{"one-sided, from behind", false, 0}, {"double-sided, from behind", true, centre}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RectAt r(Vector(0, 0, 1), up);
    ASSERT_TRUE(r.L.ok());
    r.L.set("doubleSided", TeskParamValue::ofBool(c.doubleSided));
    r.L.begin();
    // The tolerance is scaled by the front-side value, not by the expected one, because the
    // one-sided case expects 0 and would otherwise get a tolerance of 0.
    EXPECT_NEAR(r.light(TracePoint(0, 0, 0), Vector(0, 0, 1)), c.expected, 0.01 * centre);
  }
}

TEST(LightRectangle, LumensSpreadOverFourPiTimesTheArea) {
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.set("units", TeskParamValue::ofInt(1));
  r.L.set("intensity", TeskParamValue::ofFloat(1000));
  r.L.begin();
  EXPECT_NEAR(r.rect().color.r, 1000 / (4 * pi), 1e-3);
  const double expected = 1000 * 4 * cornerFactor(1, 1, 1) / (4 * pi);
  EXPECT_NEAR(r.light(TracePoint(0, 0, 0), Vector(0, 0, 1)), expected, 0.01 * expected);
}

TEST(LightRectangle, PowerDivisors) {
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.begin();
  EXPECT_FLOAT_EQ(r.rect().getPowerDivisor(false, 0), float(4 * pi));
  // The field is changed directly after begin, without a second begin, so this also shows that the
  // divisor is computed from the current value at the call. Two emitting faces double it.
  r.rect().doubleSided = 1;
  EXPECT_FLOAT_EQ(r.rect().getPowerDivisor(false, 0), float(8 * pi));
}

TEST(LightRectangle, AScaledTransformWidensTheLight) {
  // Scaled by 2 in X: a 4 x 2 rectangle for sampling.
  RectAt r(Vector(0, 0, 1), Matrix(Vector(2, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)));
  ASSERT_TRUE(r.L.ok());
  r.L.begin();
  // The scale of the transform ends up in the half sizes: uSize 2 means that x runs from -2 to 2.
  // The factor below the centre rises from 0.5541 to about 0.6695, not to twice the value, because
  // the added parts lie at a slant.
  EXPECT_FLOAT_EQ(r.rect().uSize, 2);
  EXPECT_FLOAT_EQ(r.rect().vSize, 1);
  const double expected = rectFactor(-2, 2, -1, 1, 1);
  EXPECT_NEAR(r.light(TracePoint(0, 0, 0), Vector(0, 0, 1)), expected, 0.01 * expected);
}

// At height 50 a corner of the light is only 1.414 / 50 = 0.028 radians off the vertical, so the
// smallest cosine is about 0.9996 and the mean stays within 1e-3 of 1. With decay the same light
// would give only about 5e-4.
TEST(LightRectangle, NoDecayGivesWeightOneAtAnyDistance) {
  RectAt r(Vector(0, 0, 50));
  ASSERT_TRUE(r.L.ok());
  r.L.set("noDecay", TeskParamValue::ofBool(true));
  r.L.begin();
  // Every sample lies almost straight up: the cosine brdf answers 1.
  EXPECT_NEAR(r.light(TracePoint(0, 0, 0), Vector(0, 0, 1), 2), 1.0, 1e-3);
}

// The light is 0.002 wide at distance 1000, a solid angle of about 4e-12. The comparison is exact:
// the light has to drop out altogether, and a tiny positive value would fail.
TEST(LightRectangle, ATinyFarRectangleGivesNoLight) {
  RectAt r(Vector(0, 0, 1000));
  ASSERT_TRUE(r.L.ok());
  r.L.set("u_size", TeskParamValue::ofFloat(0.001f));
  r.L.set("v_size", TeskParamValue::ofFloat(0.001f));
  r.L.begin();
  EXPECT_EQ(r.light(TracePoint(0, 0, 0), Vector(0, 0, 1), 1), 0.0);
}

// Samples through the core's sample-by-sample path: each record's density
// against getPdf of its direction.
void checkDensities(RectAt& r, const TracePoint& p, int samples) {
  // The calls follow the order the sampler needs: newSampler, init for the shadow context, then
  // sample and result in pairs, and releaseSampler on the same light at the end. The context has
  // to be placed at the point before the sampler is made from it.
  LightTestContext rc;
  rc.renderer = &r.L.renderer;
  rc.at(p, Vector(0, 0, 1));
  CosineBRDF brdf;
  LightSampler* sampler = r.L.light->newSampler(rc);
  ASSERT_NE(sampler, nullptr);
  int id = 0, flags = 0;
  TeskContext* shadow = sampler->init(rc, brdf, id, flags);
  ASSERT_NE(shadow, nullptr);
  int taken = 0;
  for (int i = 0; i < samples; i++) {
    // The numbers are the midpoints of equal intervals, for 32 samples 1/64, 3/64 and so on. A
    // sample may be refused, and then there is no result to read, so it is skipped instead of
    // compared.
    if (!sampler->sample(rc, *shadow, (i + 0.5f) / samples)) continue;
    taken++;
    LightSample out;
    sampler->result(*shadow, out);
    // getPdf is asked from the shading point and the sampled direction alone, so it must find the
    // density again without knowing which random number led there. The point's double coordinates
    // are narrowed to float for it.
    const float pdf = r.rect().getPdf(0, Vector(float(p.x), float(p.y), float(p.z)), out.dir, rc);
    EXPECT_NEAR(out.density, pdf, 1e-4 * pdf) << "sample " << i;
    // The point lies on the rectangle.
    EXPECT_NEAR(out.point.z, 1, 1e-4);
    EXPECT_LE(std::fabs(out.point.x), 1.0001f);
    EXPECT_LE(std::fabs(out.point.y), 1.0001f);
  }
  // Without this count the test would pass when all samples were refused, as the comparisons in
  // the loop would not run. For 32 samples at least 17 have to be taken.
  EXPECT_GT(taken, samples / 2);
  r.L.light->releaseSampler(rc, sampler);
}

TEST(LightRectangle, EveryNumberPairGivesADirectionOntoTheRectangle) {
  const struct {
    const char* label;
    TracePoint p;
  } cases[] = {{"centre", TracePoint(0, 0, 0)}, {"corner", TracePoint(1, 1, 0)}, {"aside", TracePoint(3, -2, 0.5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.begin();
    LightTestContext rc;
    rc.renderer = &r.L.renderer;
    rc.at(c.p, Vector(0, 0, 1));
    // The surface sampler is driven directly here, so the test itself fills in light, point and
    // weight before it draws. The weight comes from init, and a weight of 0 would mean that there
    // is nothing to sample from this point.
    RectSampler& s = *static_cast<RectSampler*>(static_cast<RectangleLight*>(&r.rect())->newSurfaceSampler(rc));
    s.light = &r.rect();
    s.point = c.p;
    float mult = 1;
    s.weight = s.init(rc, mult, nullptr);
    ASSERT_GT(s.weight, 0);
    int rejected = 0;
    // The 33 x 33 grid includes both 0 and 1 exactly, since multiples of 1/32 have no rounding
    // error in float. These ends map to the border of the rectangle, where rounding in the mapping
    // could most easily put a direction just outside and have it refused.
    for (int i = 0; i <= 32; i++)
      for (int j = 0; j <= 32; j++) {
        AreaLightSample out;
        if (!s.sampleSurface(rc, i / 32.0f, j / 32.0f, out)) rejected++;
      }
    EXPECT_EQ(rejected, 0);
    r.rect().releaseSurfaceSampler(rc, &s);
  }
}

TEST(LightRectangle, DensitiesOfTheSamplesAreThoseOfGetPdf) {
  {
    SCOPED_TRACE("untextured");
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.begin();
    checkDensities(r, TracePoint(0.3, -0.2, 0), 32);
  }
  {
    SCOPED_TRACE("checker");
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    Plugin* tex = plugins.make("TestLightTex");
    LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(2));
    LightTestPlugins::set(tex, "cell_size", TeskParamValue::ofFloat(0.25f));
    LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(0.2f, 0.2f, 0.2f)));
    // The texture is refreshed before the light begins, because begin already reads it to build
    // the light's sampling table and mean colour.
    refresh(tex);
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.set("rect_tex", TeskParamValue::ofPlugin(tex));
    r.L.set("use_rect_tex", TeskParamValue::ofBool(true));
    r.L.set("tex_resolution", TeskParamValue::ofInt(16));
    r.L.begin();
    // This makes sure that the textured path is the one under test; if the texture were dropped,
    // the densities could still agree as they do in the first block.
    ASSERT_TRUE(r.rect().textured());
    checkDensities(r, TracePoint(0.3, -0.2, 0), 32);
  }
}

TEST(LightRectangle, AHalfTextureGivesHalfTheLightAndLessNoiseWhenAdaptive) {
  const double untextured = 4 * cornerFactor(1, 1, 1);
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  Plugin* tex = plugins.make("TestLightTex");
  ASSERT_NE(tex, nullptr);
  LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(1));
  LightTestPlugins::set(tex, "color_a", TeskParamValue::ofColor(Color(0, 0, 0)));
  LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(1, 1, 1)));
  refresh(tex);
  // The same light is measured twice, first with full adaptivity and then with none. Both must
  // give the same mean, since the choice of samples may only change the noise, which is what
  // spread records.
  double spread[2];
  const float adaptivity[2] = {1, 0};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(adaptivity[k]);
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.set("rect_tex", TeskParamValue::ofPlugin(tex));
    r.L.set("use_rect_tex", TeskParamValue::ofBool(true));
    r.L.set("tex_resolution", TeskParamValue::ofInt(64));
    r.L.set("tex_adaptive", TeskParamValue::ofFloat(adaptivity[k]));
    r.L.set("subdivs", TeskParamValue::ofInt(16));
    r.L.begin();
    ASSERT_TRUE(r.rect().textured());
    EXPECT_NEAR(r.rect().color.r, 0.5f, 1e-5f) << "the light's colour is the texture's mean";
    // Forty runs instead of the default eight give a steadier estimate of the spread, on which the
    // comparison after the loop depends.
    const double got = r.light(TracePoint(0, 0, 0), Vector(0, 0, 1), 40, &spread[k]);
    EXPECT_NEAR(got, untextured / 2, 0.01 * untextured / 2);
  }
  // With adaptivity 1 the samples go to the bright half, while with 0 about half of them fall on
  // black and add nothing, so the uniform run has to scatter more.
  EXPECT_LT(spread[0], spread[1]);
}

// A shading point whose shadow rays see `sky` behind what they pass.
class SkyContext : public LightTestContext {
public:
  class Shadow : public LightTestContext {
  public:
    // Replaces the actual tracing: the ray is reported as unblocked, with the sky colour as what
    // it saw. No scene is needed, and the result depends only on how the light uses that colour.
    void traceShadowRay(const TraceRay&, double, double, const TeskHitResult*) override {
      shadowOpacity = Color(0.0f);
      mtlresult.color = sky;
    }
    Color sky;
  };
  explicit SkyContext(uint64_t seed, const Color& sky) : LightTestContext(seed) { shadow.sky = sky; }
  // The same member is handed out for each shadow ray, so nothing is allocated, and its flags can
  // still be read after illuminate has returned. They are those of the last spawn.
  TeskContext* spawnShadowContext(int, const Color&, unsigned flags, const Vector&) override {
    shadow.rayFlags = flags;
    shadow.parent = this;
    return &shadow;
  }
  Shadow shadow;
};

TEST(LightRectangle, APortalLetsInWhatItsShadowRaysSee) {
  // The portal should act as a light of the sky's radiance: 2.5 * 0.5541 = 1.385. The light's own
  // colour is set to 0.1 below, so a result that used it would be ten times too small.
  const double Le = 2.5, expected = Le * 4 * cornerFactor(1, 1, 1);
  const struct {
    const char* label;
    int portal;
    unsigned flags;  // of the shadow rays
  } cases[] = {{"portal", 1, rayFlagShadow | rayFlagGI}, {"simple portal", 2, rayFlagShadow | rayFlagGI}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.set("lightPortal", TeskParamValue::ofInt(c.portal));
    r.L.set("color", TeskParamValue::ofColor(Color(0.1f, 0.1f, 0.1f)));  // a portal's samples are white
    r.L.begin();
    double sum = 0;
    for (int k = 0; k < 8; k++) {
      // A fresh context with its own seed in each round gives independent samples, and the eight
      // rounds are averaged before the comparison.
      SkyContext rc(30 + k, Color(float(Le)));
      rc.renderer = &r.L.renderer;
      rc.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
      CosineBRDF brdf;
      sum += r.L.light->illuminate(rc, brdf, nullptr).r;
      // Masking with the expected flags requires both to be set but leaves room for others.
      EXPECT_EQ(rc.shadow.rayFlags & c.flags, c.flags);
    }
    EXPECT_NEAR(sum / 8, expected, 0.01 * expected);
  }
}

TEST(LightRectangle, APortalMetAtRayLevelFiftyIsOpaqueBlack) {
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.set("lightPortal", TeskParamValue::ofInt(1));
  r.L.begin();
  // Level 49 lies just below the limit and is only run through; the opaque black result is
  // required from level 50 on.
  for (int level : {49, 50}) {
    SCOPED_TRACE(level);
    LightTestContext point;
    point.renderer = &r.L.renderer;
    point.shadeStamp = 3;
    point.rayDepth = level;
    LightSampler* sampler = r.L.light->newSampler(point);  // marks the light's own shadow rays
    ASSERT_NE(sampler, nullptr);
    LightTestContext shadow;
    shadow.renderer = &r.L.renderer;
    // The shadow context is linked to the shading point for which the sampler was made. The
    // sampler is kept until after shade, so the light can still recognise the ray as its own.
    shadow.parent = &point;
    shadow.rayFlags = rayFlagShadow;
    shadow.rayDepth = level;
    shadow.rayDir = Vector(0, 0, 1);
    shadow.rayresult.hitPoint = TracePoint(0, 0, 1);
    r.rect().geomGen.getShadeable()->shade(shadow);
    if (level >= 50) {
      EXPECT_EQ(shadow.mtlresult.color.r, 0);
      EXPECT_EQ(shadow.mtlresult.alpha.r, 1);
      EXPECT_EQ(shadow.mtlresult.transparency.r, 0);
    }
    r.L.light->releaseSampler(point, sampler);
  }
}

// A textured quad shows the texture to camera rays and the presampled cell
// of the hit to rays after a diffuse bounce.
TEST(LightRectangle, TheQuadShowsTheTextureAndAfterABounceItsCells) {
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  Plugin* tex = plugins.make("TestLightTex");
  LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(4));  // a ramp along u
  refresh(tex);
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.set("rect_tex", TeskParamValue::ofPlugin(tex));
  r.L.set("use_rect_tex", TeskParamValue::ofBool(true));
  r.L.set("tex_resolution", TeskParamValue::ofInt(4));
  r.L.set("intensity", TeskParamValue::ofFloat(2));
  r.L.begin();
  // The ramp runs from white at uvw u 0 to black at 1, and uvw u = 1 - u:
  // the ramp shows u; a cell shows its centre (cells of 0.25).
  const struct {
    float x;
    int giDepth;
    float expected;
  } cases[] = {{0.3f, 0, 2 * 0.65f}, {0.3f, 1, 2 * 0.625f}, {-0.9f, 0, 2 * 0.05f},
               {-0.9f, 1, 2 * 0.125f}};
  // The hit's u is (x + 1) / 2. For x = 0.3 that is 0.65, which lies in the cell from 0.5 to 0.75
  // with centre 0.625; for x = -0.9 it is 0.05, in the first cell with centre 0.125. The intensity
  // of 2 doubles each value. At giDepth 0 the texture itself is expected, at 1 the centre of the
  // cell.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " depth " << c.giDepth);
    LightTestContext rc;
    rc.renderer = &r.L.renderer;
    rc.giDepth = c.giDepth;
    rc.rayresult.hitPoint = TracePoint(c.x, 0.1, 1);
    rc.rayresult.shadeData = &r.rect().geomGen;
    Color transparency;
    auto* light = static_cast<PhotoAreaLight*>(&r.rect());
    const Color got = light->getEmission(rc, transparency);
    EXPECT_NEAR(got.r, c.expected, 1e-4f);
    EXPECT_EQ(transparency.r, 0);
  }
}

// A photon context whose environment has one colour.
struct SkyPhotonContext : TeskPhotonContext {
  using TeskPhotonContext::TeskPhotonContext;
  Color sky{0.2f, 0.4f, 0.8f};
  // A portal takes its photon colour from here instead of from the light's colour. The three
  // channels differ, so a mixed-up channel shows.
  Color getEnvironment() override { return sky; }
};

TEST(LightRectangle, PhotonPowerAndFaces) {
  const struct {
    const char* label;
    bool noDecay, doubleSided;
    int portal;
  } cases[] = {{"plain", false, false, 0},
               {"noDecay", true, false, 0},
               {"double-sided", false, true, 0},
               {"portal", false, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RectAt r(Vector(0, 0, 1));
    ASSERT_TRUE(r.L.ok());
    r.L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 2)));
    r.L.set("u_size", TeskParamValue::ofFloat(1.5f));
    r.L.set("v_size", TeskParamValue::ofFloat(0.5f));
    r.L.set("diffuseMult", TeskParamValue::ofFloat(3));
    r.L.set("noDecay", TeskParamValue::ofBool(c.noDecay));
    r.L.set("doubleSided", TeskParamValue::ofBool(c.doubleSided));
    r.L.set("lightPortal", TeskParamValue::ofInt(c.portal));
    r.L.begin();
    int back = 0;
    const int n = 2000;
    for (int i = 0; i < n; i++) {
      SkyPhotonContext pc(100 + i);
      pc.rayFlags = rayFlagDiffusePhoton | rayFlagPhotonDensities;
      r.L.light->emitPhoton(pc, 0, 2);
      const Color base = c.portal ? pc.sky : Color(0.5f, 1, 2);
      // The product comes to 9 / pi, about 2.865, with 3 for diffuseMult and 1.5 and 0.5 for the
      // half sizes. It is the same in all four cases: neither noDecay nor a second face changes
      // the power of a single photon. Green is then 2.865 for the plain light and 0.4 * 2.865 =
      // 1.146 for the portal.
      const double k = 2 * 3 * 2 * 1.5 * 0.5 / pi;
      ASSERT_NEAR(pc.power.g, base.g * k, 1e-4 * base.g * k);
      ASSERT_NEAR(pc.power.b, base.b * k, 1e-4 * base.b * k);
      // From the rectangle, into the hemisphere of its face.
      ASSERT_NEAR(pc.rayOrigin.z, 1, 1e-5);
      ASSERT_LE(std::fabs(pc.rayOrigin.x), 1.5 + 1e-5);
      ASSERT_LE(std::fabs(pc.rayOrigin.y), 0.5 + 1e-5);
      // The untransformed light faces -Z, so a photon going up has left through the back.
      if (pc.rayDir.z > 0) back++;
      // The normal stored with the photon must be that of the face it left, so for back-face
      // photons it has to be turned as well.
      ASSERT_GT(dotf(pc.rayDir, pc.emitterNormal), 0);
      EXPECT_NEAR(pc.emissionWeight, 1 / 3.0, 1e-5);
    }
    // With 2000 photons the share of one face has a standard deviation of about 0.011, so 0.04
    // leaves more than three deviations. A one-sided light must not send a single photon
    // backwards.
    if (c.doubleSided) EXPECT_NEAR(double(back) / n, 0.5, 0.04);
    else EXPECT_EQ(back, 0);
  }
}

TEST(LightRectangle, EmissionDensitiesOfARayThatFoundTheLight) {
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.begin();
  LightTestContext rc;
  rc.rayresult.hitPoint = TracePoint(0.2, 0.1, 1);
  rc.rayDir = Vector(0, 0, 1);
  float area, dir;
  r.L.light->getEmissionPdfs(rc, area, dir);
  // The area density is one over the 2 x 2 area. The directional density is twice the cosine to
  // the face's normal, so 2 for a ray that meets the light head-on.
  EXPECT_FLOAT_EQ(area, 0.25f);
  EXPECT_FLOAT_EQ(dir, 2);
  rc.rayDir = Vector(0, 0, -1);  // from behind a one-sided light
  r.L.light->getEmissionPdfs(rc, area, dir);
  EXPECT_FLOAT_EQ(dir, 0);
  // Unlike rayDir above, which runs towards the light, this direction leaves it. Its cosine with
  // the normal -Z is 0.8, hence 2 * 0.8 = 1.6.
  r.L.light->getEmissionDirPdf(rc, Vector(0, 0.6f, -0.8f), dir);
  EXPECT_NEAR(dir, 1.6f, 1e-6f);
}

// The visible quad ----------------------------------------------------------

// Shoots a ray straight down at (x, y) at time `time`; the face index and uvw.
bool hitQuad(TeskRaycast::DefaultRayServer& server, double x, double y, float time, int& face, Vector& uvw,
             TeskRenderer& renderer) {
  RayRecord ray;
  const double origin[3] = {x, y, 10};
  ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
  // The time is needed twice: on the ray, so that a moving quad is met where it is at that moment,
  // and on the context below, which is used to compute the uvw.
  ray.time = time;
  NearestHitRecorder hit;
  if (server.intersect(ray, 0, &hit, 0) <= 0 || !hit.filled) return false;
  face = hit.data.faceIndex;
  TeskContext rc;
  rc.renderer = &renderer;
  // The hit has to be copied into the context before the mapping is asked, because getUVWcoords
  // gets its surface point from there.
  rc.setRayResult(1, hit.data, 0);
  rc.rayTime = time;
  auto* m = static_cast<MappedSurface*>(hit.data.shadeData->getInterface(EXT_MAPPED_SURFACE));
  if (!m) return false;
  uvw = m->getUVWcoords(rc, 0);
  return true;
}

TEST(LightRectangle, TheStaticQuadInARayServer) {
  TeskRaycast::DefaultRayServer server;
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.set("objectID", TeskParamValue::ofInt(5));
  // The server is put into the sequence data before the light begins and adds its geometry, so
  // both work with the same identifiers.
  r.L.renderer.getSequenceData().rayServer = &server;
  r.L.begin();
  auto* geometry = static_cast<GeomGenInterface*>(r.L.plugin->getInterface(EXT_GEOM_GEN));
  ASSERT_NE(geometry, nullptr);
  const int renderId = geometry->getGeometryFlags();
  geometry->addGeometry(&r.L.renderer);
  // newId itself uses up an identifier, so its answer shows how many were taken before it:
  // renderId + 1 to renderId + 3 are reserved and the next is renderId + 4.
  EXPECT_EQ(server.newId(), renderId + 1 + 3) << "3 identifiers reserved";
  EXPECT_EQ(server.openGeometryUpdates(), 0);
  ASSERT_EQ(server.getGenerators().count(), 1);
  EXPECT_EQ(server.getGenerators()[0].moving, 0);
  ASSERT_EQ(server.getMeshInstances().count(), 1);
  EXPECT_EQ(server.getMeshInstances()[0].firstId, renderId + 2);
  EXPECT_EQ(server.getMeshInstances()[0].mesh->getNumFaces(), 2);
  // Rays can be shot only after the build, which turns the added mesh into the structure that
  // intersect searches.
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
  std::vector<int> faces;
  const struct {
    double x, y;
    Vector uvw;
  } cases[] = {{0.001, -0.001, Vector(0.5f, 0.5f, 0)}, {-0.999, -0.998, Vector(1, 0, 0)},
               {0.5, -0.5, Vector(0.25f, 0.25f, 0)}, {-0.5, 0.5, Vector(0.75f, 0.75f, 0)}};
  // The expected uvw is ((1 - x) / 2, (1 + y) / 2, 0), so (0.5, -0.5) gives (0.25, 0.25). The
  // near-centre and near-corner points are moved slightly off the diagonal and the edges, where a
  // hit would be ambiguous; the tolerance of 2e-3 covers that shift.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    int face = -1;
    Vector uvw;
    ASSERT_TRUE(hitQuad(server, c.x, c.y, 0, face, uvw, r.L.renderer));
    faces.push_back(face);
    EXPECT_NEAR(uvw.x, c.uvw.x, 2e-3f);
    EXPECT_NEAR(uvw.y, c.uvw.y, 2e-3f);
    EXPECT_EQ(uvw.z, 0);
  }
  EXPECT_EQ(faces[2], 0);  // below the diagonal c0 c2: triangle c0 c1 c2
  EXPECT_EQ(faces[3], 1);
  server.freeMem();
}

TEST(LightRectangle, AMovingQuadInARayServer) {
  TeskRaycast::DefaultRayServer server;
  // The light is loaded without RectAt, which would give it a single fixed transform.
  LoadedLight L("LightRectangle", "tesk_LightRectangle");
  ASSERT_TRUE(L.ok());
  TeskSequenceData& sdata = L.renderer.getSequenceData();
  sdata.motionBlur.on = 1;
  sdata.rayServer = &server;
  L.renderer.getFrameData().mbIntervalStart = 0;
  L.renderer.getFrameData().mbIntervalEnd = 1;
  // Three samples over the interval from 0 to 1 lie at 0, 0.5 and 1 and make two segments, which
  // is why two generators and two mesh instances are expected below.
  L.set("nsamples", TeskParamValue::ofInt(3));
  L.tesk->setParameter(new TeskPluginParameter(
      "transform", {{0, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 1)))},
                    {1, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(4, 0, 1)))}}));
  L.begin();
  auto* geometry = static_cast<GeomGenInterface*>(L.plugin->getInterface(EXT_GEOM_GEN));
  const int renderId = geometry->getGeometryFlags();
  geometry->addGeometry(&L.renderer);
  EXPECT_EQ(server.newId(), renderId + 1 + 7) << "7 identifiers reserved";
  ASSERT_EQ(server.getGenerators().count(), 2);
  EXPECT_EQ(server.getGenerators()[0].moving, 1);
  ASSERT_EQ(server.getMeshInstances().count(), 2);
  EXPECT_EQ(server.getMeshInstances()[1].firstId, renderId + 4);
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
  // The quad's centre moves from x 0 to x 4; halfway at 2.
  const struct {
    float time;
    double x, y;
    int face;
  } cases[] = {{0.25f, 1.5, -0.5, 0}, {0.25f, 0.5, 0.5, 1}, {0.75f, 3.5, -0.5, 2}, {0.75f, 2.5, 0.5, 3}};
  // At time 0.25 the centre is at x = 1, so x = 1.5, y = -0.5 is the quad's own point (0.5, -0.5)
  // on its first triangle. At 0.75 the centre is at 3, and 3.5 is the same point in the second
  // segment, whose triangles continue the numbering with 2 and 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    int face = -1;
    Vector uvw;
    ASSERT_TRUE(hitQuad(server, c.x, c.y, c.time, face, uvw, L.renderer));
    EXPECT_EQ(face, c.face);
  }
  server.freeMem();
}

TEST(LightRectangle, ADisabledLightAddsNoGeometryAndNoRecord) {
  TeskRaycast::DefaultRayServer server;
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.set("enabled", TeskParamValue::ofBool(false));
  r.L.renderer.getSequenceData().rayServer = &server;
  r.L.begin();
  auto* geometry = static_cast<GeomGenInterface*>(r.L.plugin->getInterface(EXT_GEOM_GEN));
  // Asking for an identifier before and after addGeometry shows that none was taken in between, as
  // the second is just one higher.
  const int next = server.newId();
  geometry->addGeometry(&r.L.renderer);
  EXPECT_EQ(server.newId(), next + 1);
  EXPECT_EQ(server.getGenerators().count(), 0);
  auto* rt = static_cast<RTLightInterface*>(r.L.plugin->getInterface(EXT_RTLIGHT));
  EXPECT_EQ(rt->getRTLightData(), nullptr);
}

// The real-time record ------------------------------------------------------

TEST(LightRectangle, TheRealTimeRecordPlacesItsBlocks) {
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  Plugin* tex = plugins.make("TestLightTex");
  LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(2));
  refresh(tex);
  // The light block starts at 12 + m, where m is the number of motion segments but at least 1: 13
  // for one sample and 12 + 4 = 16 for five. The texture block follows 10 floats later. A portal
  // has no texture block even though the texture is set, and -1 marks that.
  const struct {
    int samples, lightBlock, textureBlock;
    int portal;
  } cases[] = {{1, 13, 23, 0}, {5, 16, 26, 0}, {1, 13, -1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, portal " << c.portal);
    RectAt r(Vector(1, 2, 3));
    ASSERT_TRUE(r.L.ok());
    if (c.samples > 1) {
      r.L.renderer.getSequenceData().motionBlur.on = 1;
      r.L.set("nsamples", TeskParamValue::ofInt(c.samples));
    }
    r.L.set("rect_tex", TeskParamValue::ofPlugin(tex));
    r.L.set("use_rect_tex", TeskParamValue::ofBool(true));
    r.L.set("tex_resolution", TeskParamValue::ofInt(4));
    r.L.set("tex_adaptive", TeskParamValue::ofFloat(0.75f));
    r.L.set("lightPortal", TeskParamValue::ofInt(c.portal));
    r.L.set("shadowBias", TeskParamValue::ofFloat(0.125f));
    r.L.begin();
    auto* rt = static_cast<RTLightInterface*>(r.L.plugin->getInterface(EXT_RTLIGHT));
    RTLightData* d = rt->getRTLightData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, 64);
    const int m = std::max(c.samples - 1, 1);
    // The table has one row more than the texture's 4 rows, for the sentinel, and each row takes 4
    // * 4 + 6 = 22 floats. With the 6 floats ahead of them that makes 116. The whole record then
    // has 1 + 24 + 116 = 141 floats, or 564 bytes, for one sample, and 25 floats for the portal.
    const int B = c.textureBlock > 0 ? 6 + 5 * (4 * 4 + 6) : 0;
    ASSERT_EQ(d->size, 4 * (m + 24 + B));
    const float* f = static_cast<const float*>(d->data);
    int kind;
    // The kind is stored as the bits of an int in a float's place, so it is copied out bytewise;
    // reading f[0] as a number would give something else.
    std::memcpy(&kind, f, sizeof kind);
    EXPECT_EQ(kind, 64);
    EXPECT_EQ(f[1], 11);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[4], 3);
    EXPECT_EQ(f[8], 0.125f);
    EXPECT_EQ(f[10], c.portal ? 2 : 0);
    EXPECT_EQ(f[11], c.samples);
    const int L = c.lightBlock;
    EXPECT_EQ(f[L], float(c.textureBlock));
    EXPECT_EQ(f[L + 1], 1);
    EXPECT_EQ(f[L + 4], -1);
    if (c.textureBlock > 0) {
      const int T = c.textureBlock;
      EXPECT_EQ(f[T + 1], 4);
      EXPECT_EQ(f[T + 2], 4);
      EXPECT_EQ(f[T + 5], 0.75f);
      // Row 1: its start, then the cdf from 0 to the row's sum.
      const float* row = f + T + 6 + (4 * 4 + 6);
      // A row of 4 cells has 5 cdf entries, from row[2] to row[6]. The last must equal the row's
      // sum in row[0].
      EXPECT_EQ(row[2], 0);
      EXPECT_NEAR(row[2 + 4], row[0], 1e-5f);
      // The sentinel's start is the total.
      EXPECT_NEAR(f[T + 6 + 4 * (4 * 4 + 6) + 1], f[T], 1e-4f);
    }
    // The record goes back to the interface that made it, and f points into it, so nothing may be
    // read from f after this.
    rt->freeRTLightData(d);
  }
}

// A texture whose real-time source names a bitmap.
struct BakedTexture : TextureInterface, RTTexInterface, PluginBase {
  PluginBase* getPlugin() override { return this; }
  // Each interface is a separate base of this struct with its own address, so the cast picks the
  // right one before it is returned. An unknown id gets null.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return nullptr;
  }
  PluginInterfaceId getId() override { return EXT_TEXTURE; }
  const char* getName() override { return "baked"; }
  int writeRTSource(const char*, const char*, const char* target, ShaderSource& source, OCLData*) override {
    // Only this target is answered; for others the 0 says that nothing was written. The light has
    // to pick the 7 out of the second line of the text.
    if (std::strcmp(target, "MaterialDescriptor") != 0) return 0;
    source.printf("tex bitmaps\n");
    source.printf("bitmap %i\n", 7);
    return 1;
  }
};

TEST(LightRectangle, TheTextureSourceNamesItsBitmap) {
  RectAt r(Vector(0, 0, 1));
  ASSERT_TRUE(r.L.ok());
  r.L.begin();
  EXPECT_EQ(r.rect().writeRTTextureSource(nullptr), -1) << "untextured";
  BakedTexture baked;
  r.rect().lightTexture.texture = static_cast<TextureInterface*>(&baked);
  EXPECT_EQ(r.rect().writeRTTextureSource(nullptr), 7);
  // The texture is declared after the light and so is destroyed before it. Clearing the pointer
  // keeps the light from holding a dead object while it is torn down.
  r.rect().lightTexture.texture = nullptr;
}

}  // namespace
