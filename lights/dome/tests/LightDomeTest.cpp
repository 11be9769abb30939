// The dome light of the loaded library: irradiance at shading points against
// the closed forms of a uniform dome and of a cap, the direction map and the
// untextured samples, the densities, the shadow-ray length, photons against
// the table, the visible primitive in a ray server for every kind of ray,
// and the real-time record.
#include "lights/dome/DomeLight.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskTexture.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace TUtils;

namespace {

constexpr double pi = 3.14159265358979323846;

// Runs the texture's own frameBegin by hand. Both callers do this after setting the texture's
// parameters and before the dome begins, so the dome builds its table from a texture that is
// already prepared.
void refresh(Plugin* tex) { static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr); }

// A loaded dome light with the settings the tests share. The constructor returns early when
// loading failed, so a test must assert L.ok() before using the rest. Further parameters go in
// between construction and L.begin().
struct DomeAt {
  LoadedLight L{"LightDome", "tesk_LightDome"};
  explicit DomeAt(bool spherical = false, const Matrix& m = Matrix::identity()) {
    if (!L.ok()) return;
    // With a zero cutoff threshold, dim contributions are not dropped from the means that the
    // tests compare with closed forms.
    L.set("cutoffThreshold", TeskParamValue::ofFloat(0));
    L.set("transform", TeskParamValue::ofTransform(Transform(m, Vector(0, 0, 0))));
    L.set("dome_spherical", TeskParamValue::ofBool(spherical));
  }
  // The downcast goes through TeskPlugin because L.plugin is held as a more general type. It
  // checks nothing at run time, so it needs a light that loaded.
  DomeLight& dome() { return *static_cast<DomeLight*>(static_cast<TeskPlugin*>(L.plugin)); }
  // A cap texture of colour `inside` within `angle` of `dir`, black outside.
  void capTexture(LightTestPlugins& plugins, const Vector& dir, float angle, float inside, int resolution,
                  float adaptivity) {
    // The texture comes from `plugins`, which callers declare before the dome. Locals are
    // destroyed in reverse order, so the dome goes first and its pointer to the texture does not
    // outlive `plugins`.
    Plugin* tex = plugins.make("TestLightTex");
    // Mode 3 gives color_a within cap_angle of cap_dir and color_b elsewhere, so a cap has a sharp
    // edge whose place in the table can be worked out by hand.
    LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(3));
    LightTestPlugins::set(tex, "cap_dir", TeskParamValue::ofVector(dir));
    LightTestPlugins::set(tex, "cap_angle", TeskParamValue::ofFloat(angle));
    LightTestPlugins::set(tex, "color_a", TeskParamValue::ofColor(Color(inside, inside, inside)));
    LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(0, 0, 0)));
    refresh(tex);
    L.set("dome_tex", TeskParamValue::ofPlugin(tex));
    L.set("use_dome_tex", TeskParamValue::ofBool(true));
    // The resolution is passed on unclamped, because one test hands in 0 and -3 to see how the
    // light itself deals with them.
    L.set("tex_resolution", TeskParamValue::ofInt(resolution));
    L.set("tex_adaptive", TeskParamValue::ofFloat(adaptivity));
  }
  // Averages the light over `runs` estimates through meanIllumination. `spread`, if given,
  // receives the noise measure; the tests only compare it between two settings and give it no
  // absolute value.
  double light(const TracePoint& p, const Vector& n, int runs = 8, double* spread = nullptr) {
    return meanIllumination(L, p, n, runs, spread);
  }
  // One sample of the dome's surface sampler for (u1, u2) at a point of normal n.
  bool sample(float u1, float u2, const Vector& n, AreaLightSample& s) {
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(TracePoint(0, 0, 0), n);
    // Through the base, as the core calls it: the sampler pools are the
    // loaded library's, never this program's.
    PhotoAreaLight& light = dome();
    PhotoAreaLightSampler* sampler = light.newSurfaceSampler(rc);
    if (!sampler) return false;
    // The sampler is pointed at this dome by hand before its first use, as the test calls it
    // directly and not through illuminate.
    sampler->light = &dome();
    // The result is kept until the sampler has been handed back, so a rejected sample releases it
    // just as an accepted one does.
    const bool ok = sampler->sampleSurface(rc, u1, u2, s);
    light.releaseSurfaceSampler(rc, sampler);
    return ok;
  }
};

// Irradiance ------------------------------------------------------------------

TEST(LightDome, AnUntexturedDomeLightsAPlaneAsItsShareOfTheSky) {
  // A white Lambert surface under radiance L: L times the share of the
  // cosine-weighted hemisphere the dome covers.
  const float L = 0.7f;
  // An upward plane sees the whole hemisphere, giving 0.7. A vertical plane sees only the upper
  // half of its own hemisphere, giving 0.35. A spherical dome surrounds the point, so the normal
  // makes no difference and the answer stays 0.7.
  const struct {
    const char* label;
    bool spherical;
    Vector normal;
    double expected;
  } cases[] = {{"hemisphere, upward plane", false, Vector(0, 0, 1), L},
               {"hemisphere, vertical plane", false, Vector(1, 0, 0), L / 2},
               {"sphere, upward plane", true, Vector(0, 0, 1), L},
               {"sphere, vertical plane", true, Vector(0, 1, 0), L},
               {"sphere, downward plane", true, Vector(0, 0, -1), L}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeAt d(c.spherical);
    ASSERT_TRUE(d.L.ok());
    d.L.set("color", TeskParamValue::ofColor(Color(L, L, L)));
    d.L.set("subdivs", TeskParamValue::ofInt(16));
    d.L.begin();
    EXPECT_EQ(d.L.light->getLightKind(), 5);
    // The point lies off the origin on purpose: a dome is infinitely far away, so the position
    // must not change the result. The tolerance is one percent, 0.007 for an expected 0.7.
    EXPECT_NEAR(d.light(TracePoint(3, -2, 0), c.normal, 16), c.expected, 0.01 * c.expected);
  }
}

TEST(LightDome, ACapTextureGivesLSinSquaredWithLessNoiseWhenAdaptive) {
  // A cap of 60 degrees about the pole ends on a cell edge (u = cos = 0.5).
  const float L = 2, theta = float(pi / 3);
  // Integrating L cos over the cap and dividing by pi gives L sin^2(theta). Here that is 2 * 0.75
  // = 1.5. Since the cap ends exactly on a cell edge, the table holds it without error and the
  // closed form applies directly.
  const double expected = L * std::sin(theta) * std::sin(theta);
  double spread[2];
  // Index 0 is fully adaptive and index 1 is uniform; the comparison of the spreads after the loop
  // relies on this order.
  const float adaptivity[2] = {1, 0};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(adaptivity[k]);
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    DomeAt d;
    ASSERT_TRUE(d.L.ok());
    d.capTexture(plugins, Vector(0, 0, 1), theta, L, 64, adaptivity[k]);
    d.L.begin();
    ASSERT_TRUE(d.dome().textured());
    // Cells have equal solid angle, and the cap fills those from u = 0.5 to 1, which is half of
    // them. The mean is therefore 2 * 0.5 = 1.
    EXPECT_NEAR(d.dome().color.r, L * 0.5f, 1e-4f) << "the colour is the table's mean";
    EXPECT_NEAR(d.light(TracePoint(0, 0, 0), Vector(0, 0, 1), 40, &spread[k]), expected, 0.01 * expected);
  }
  EXPECT_LT(spread[0], spread[1]);
}

// E / pi of a dome whose cells hold the texture at their centres: a cell of
// the hemisphere map spans du dphi, so its share is C (ub^2 - ua^2) / H.
double cellSum(const Vector& capDir, float angle, float inside, int res) {
  double sum = 0;
  for (int y = 0; y < res; y++)
    for (int x = 0; x < res; x++) {
      // The cell's centre as a direction: u is the height above the horizon, v the fraction of a
      // full turn, and r the horizontal radius that makes the vector unit length.
      const double u = (x + 0.5) / res, v = (y + 0.5) / res, r = std::sqrt(1 - u * u);
      const Vector l(float(r * std::cos(2 * pi * v)), float(r * std::sin(2 * pi * v)), float(u));
      // The centre alone decides for the whole cell, matching a table that stores one colour per
      // cell. A cell cut by the cap's edge counts fully or not at all.
      if (dotf(l, normalize(capDir)) < std::cos(angle)) continue;
      const double ua = double(x) / res, ub = double(x + 1) / res;
      // The cosine integrated over the cell is (ub^2 - ua^2) / 2 times 2 pi / res, and dividing by
      // pi leaves this term. With res = 1 it gives `inside` itself, the value of a full uniform
      // dome.
      sum += inside * (ub * ub - ua * ua) / res;
    }
  return sum;
}

TEST(LightDome, ASmallBrightSpotIsFoundWithLessNoiseThanByUniformSamples) {
  const Vector dir = normalize(Vector(0.5f, 0.2f, 0.8f));
  const float angle = 0.285f, inside = 20;
  const int res = 64;
  // The cap's edge cuts through cells here, so the reference is the sum over cells and not the
  // smooth closed form. Otherwise the stepped edge would count as an error of the estimator.
  const double expected = cellSum(dir, angle, inside, res);
  // Makes sure the cap really covers cells before the comparisons. The smooth value is about 20 *
  // sin^2(0.285) * 0.83 = 1.3, so a sum under 0.5 would mean that the cap and the grid do not meet
  // as intended.
  ASSERT_GT(expected, 0.5);
  double mean[2], spread[2];
  const float adaptivity[2] = {1, 0};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(adaptivity[k]);
    LightTestPlugins plugins;
    DomeAt d;
    ASSERT_TRUE(d.L.ok());
    d.capTexture(plugins, dir, angle, inside, res, adaptivity[k]);
    d.L.set("subdivs", TeskParamValue::ofInt(16));
    d.L.begin();
    // The spot is small, so uniform samples seldom hit it and single estimates scatter widely. The
    // 2000 runs bring the uniform mean within the two percent that is asked for below.
    mean[k] = d.light(TracePoint(0, 0, 0), Vector(0, 0, 1), 2000, &spread[k]);
  }
  EXPECT_NEAR(mean[1], expected, 0.02 * expected) << "uniform samples";
  // The adaptive mean is held against the uniform one, not the closed sum, so a bias brought in by
  // importance sampling shows up by itself.
  EXPECT_NEAR(mean[0], mean[1], 0.02 * mean[1]) << "adaptive samples give the uniform estimate";
  EXPECT_LT(spread[0], 0.5 * spread[1]);
}

TEST(LightDome, CameraRaysSeeTheTextureAndRaysAfterABounceItsCells) {
  // A cap edge inside a cell: its centre lies outside, a direction near the
  // cell's top edge inside.
  LightTestPlugins plugins;
  DomeAt d;
  ASSERT_TRUE(d.L.ok());
  const float angle = std::acos(0.53f);  // cells of 1/8: [0.5, 0.625) has its centre 0.5625 inside
  d.capTexture(plugins, Vector(0, 0, 1), angle, 1, 8, 1);
  d.L.begin();
  // Height 0.51 lies below the cap's edge at 0.53, so a camera ray reads black, while its cell
  // [0.5, 0.625) was filled from the centre 0.5625 and gives 1 after a bounce. Height 0.45 falls
  // in [0.375, 0.5), whose centre 0.4375 is outside the cap, so both readings are black.
  const struct {
    const char* label;
    float height;  // of the ray's direction
    int giDepth;
    float expected;
  } cases[] = {{"camera ray inside the cap, cell inside", 0.6f, 0, 1}, {"after a bounce", 0.6f, 1, 1},
               {"camera ray outside the cap, cell inside", 0.51f, 0, 0}, {"after a bounce, the cell", 0.51f, 1, 1},
               {"camera ray outside, cell outside", 0.45f, 0, 0}, {"after a bounce, outside", 0.45f, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightTestContext rc;
    rc.renderer = &d.L.renderer;
    rc.rayDir = Vector(std::sqrt(1 - c.height * c.height), 0, c.height);
    rc.giDepth = c.giDepth;
    // Starts at 1 so that the zero expected below must have been written by getEmission: the dome
    // lets nothing through from behind.
    Color t(1.0f);
    EXPECT_NEAR(d.dome().getEmission(rc, t).r, c.expected * d.dome().intensityMult, 1e-6f);
    EXPECT_EQ(t.r, 0);
  }
}

TEST(LightDome, AResolutionBelowOneIsReportedByNameAndRaised) {
  for (int given : {0, -3}) {
    SCOPED_TRACE(given);
    RecordingProgress progress;
    LightTestPlugins plugins;
    DomeAt d;
    ASSERT_TRUE(d.L.ok());
    // The recorder has to be in place before begin(), since the table is built there and the
    // message about the resolution comes from that step.
    d.L.renderer.getSequenceData().progress = &progress;
    d.capTexture(plugins, Vector(0, 0, 1), 1, 1, given, 1);
    d.L.begin();
    double total;
    int W, H, ew, eh;
    // Only W and H matter here. Both given values, 0 and -3, must end up as a table of one cell.
    d.dome().lightTexture.sampler.getExportInfo(total, W, H, ew, eh);
    EXPECT_EQ(W, 1);
    EXPECT_EQ(H, 1);
    // Searches the entries for the message and does not expect it at a fixed place, because other
    // messages may be recorded as well. The text must contain the parameter's name and the value
    // as given, not the raised one.
    bool named = false;
    for (const auto& e : progress.entries())
      named |= e.text.find("tex_resolution " + std::to_string(given) + " is outside") != std::string::npos;
    EXPECT_TRUE(named);
  }
}

// The direction map and the samples ---------------------------------------------

TEST(LightDome, TheMapAndTheUntexturedSamples) {
  const float L = 0.8f;
  // The height is u for a hemisphere and 2u - 1 for a sphere, and the angle is 2 pi v. For the
  // sphere's (0.5, 0.5) that means height 0 and half a turn, which is (-1, 0, 0). The normals
  // equal the expected directions so that no sample is rejected as lying below the surface.
  const struct {
    const char* label;
    bool spherical;
    float u1, u2;
    Vector normal, expected;
  } cases[] = {{"hemisphere (0, 0): on the horizon", false, 0, 0, Vector(1, 0, 0), Vector(1, 0, 0)},
               {"sphere (0, 0): straight down", true, 0, 0, Vector(0, 0, -1), Vector(0, 0, -1)},
               {"hemisphere u = 1: the pole", false, 1, 0.3f, Vector(0, 0, 1), Vector(0, 0, 1)},
               {"sphere u = 1: the pole", true, 1, 0.7f, Vector(0, 0, 1), Vector(0, 0, 1)},
               {"hemisphere, a quarter turn", false, 0, 0.25f, Vector(0, 1, 0), Vector(0, 1, 0)},
               {"sphere, the equator", true, 0.5f, 0.5f, Vector(-1, 0, 0), Vector(-1, 0, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeAt d(c.spherical);
    ASSERT_TRUE(d.L.ok());
    d.L.set("color", TeskParamValue::ofColor(Color(L, L, L)));
    d.L.begin();
    AreaLightSample s;
    ASSERT_TRUE(d.sample(c.u1, c.u2, c.normal, s));
    EXPECT_NEAR(s.dir.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(s.dir.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(s.dir.z, c.expected.z, 1e-5f);
    // Densities are relative to a uniform hemisphere: 1 there, and 0.5 for a sphere, which spreads
    // the same samples over twice the solid angle. The sample colour is divided by it, so L = 0.8
    // becomes 1.6 on the sphere.
    EXPECT_FLOAT_EQ(s.density, c.spherical ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(s.color.r, c.spherical ? 2 * L : L);
    // The sample's normal points from the dome back to the shading point, opposite to the
    // direction.
    EXPECT_NEAR(s.normal.z, -c.expected.z, 1e-5f);
    EXPECT_FLOAT_EQ(d.dome().getPowerDivisor(false, 0), c.spherical ? 2.0f : 1.0f);
  }
}

TEST(LightDome, ATurnedDomeTurnsItsMapAndItsHorizon) {
  // The pole along +x: (u, v) = (1, 0) is +x, and the local height is x.
  const Matrix m(Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0));
  // The matrix takes its columns: local x goes to -z, y stays and local z goes to +x. A dome that
  // ignored its transform would put the pole at (0, 0, 1) and fail the first check.
  DomeAt d(false, m);
  ASSERT_TRUE(d.L.ok());
  d.L.begin();
  AreaLightSample s;
  ASSERT_TRUE(d.sample(1, 0, Vector(1, 0, 0), s));
  EXPECT_NEAR(s.dir.x, 1, 1e-5f);
  LightTestContext rc;
  rc.rayOrigin = TracePoint(0, 0, 0);
  // Both start at -1, a value no density can have, so a result that was not written cannot pass
  // for zero.
  float p = -1, q = -1;
  rc.rayDir = Vector(-1, 0, 0);
  d.dome().getSamplePdfs(rc, p, q);
  EXPECT_EQ(q, 0) << "below the turned horizon";
  // The local height is the component along +x, 0.1 before scaling, so the ray meets the dome even
  // though its world z is negative.
  rc.rayDir = Vector(0.1f, 0, -1);
  d.dome().getSamplePdfs(rc, p, q);
  EXPECT_GT(q, 0) << "above it, though pointing down";
}

TEST(LightDome, SamplesBelowTheSurfaceAreRejected) {
  DomeAt d;
  ASSERT_TRUE(d.L.ok());
  d.L.begin();
  AreaLightSample s;
  // For (0.5, 0) the direction is (0.866, 0, 0.5). Against the normal (-1, 0, 0) the cosine is
  // -0.866, against (1, 0, 0) it is +0.866.
  EXPECT_FALSE(d.sample(0.5f, 0, Vector(-1, 0, 0), s)) << "the sample points away from the normal";
  EXPECT_TRUE(d.sample(0.5f, 0, Vector(1, 0, 0), s));
}

// Densities -----------------------------------------------------------------------

TEST(LightDome, DensitiesOfRaysThatReachTheDome) {
  const float Rt = 4;
  // What counts is the distance of the ray's line from the axis through the dome's position, not
  // that of its origin. (1, 1, 0) is 1.41 away and inside radius 4, (3, 3, 0) is 4.24 away and
  // outside. The third origin is 500 units back, but its line still passes at distance 1. Inside,
  // the second density is 1 / (16 pi), or half of that for a sphere.
  const struct {
    const char* label;
    bool spherical;
    TracePoint origin;
    Vector dir;
    float position, direction;
  } cases[] = {
      {"hemisphere, inside the disc", false, TracePoint(1, 1, 0), Vector(0, 0, 1), 1, float(1 / (pi * Rt * Rt))},
      {"hemisphere, outside the disc", false, TracePoint(3, 3, 0), Vector(0, 0, 1), 0, 0},
      {"hemisphere, far along the ray still inside", false, TracePoint(1, 0, -500), Vector(0, 0, 1), 1,
       float(1 / (pi * Rt * Rt))},
      {"hemisphere, below the horizon", false, TracePoint(0, 0, 0), Vector(0.2f, 0, -1), 0, 0},
      {"sphere, below the equator", true, TracePoint(0, 0, 0), Vector(0.2f, 0, -1), 1, float(0.5 / (pi * Rt * Rt))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeAt d(c.spherical);
    ASSERT_TRUE(d.L.ok());
    d.L.set("dome_targetRadius", TeskParamValue::ofFloat(Rt));
    d.L.begin();
    LightTestContext rc;
    rc.rayOrigin = c.origin;
    rc.rayDir = c.dir;
    float p = -1, q = -1;
    d.dome().getSamplePdfs(rc, p, q);
    EXPECT_FLOAT_EQ(p, c.position);
    // The tolerance scales with the expected value, which is only about 0.02; the small constant
    // keeps it usable where zero is expected.
    EXPECT_NEAR(q, c.direction, 1e-6f * c.direction + 1e-12f);
    EXPECT_FLOAT_EQ(d.dome().getPdf(0, Vector(), normalize(c.dir), rc), c.spherical ? 0.5f : 1.0f)
        << "getPdf has no horizon";
  }
}

TEST(LightDome, TexturedDensitiesFollowTheTable) {
  LightTestPlugins plugins;
  DomeAt d;
  ASSERT_TRUE(d.L.ok());
  // The cap's edge at height 0.5 falls between cells 7 and 8 of 16, so exactly half the table is
  // lit. With full adaptivity the density is cell over mean, 1 / 0.5 = 2.
  d.capTexture(plugins, Vector(0, 0, 1), float(pi / 3), 1, 16, 1);
  d.L.begin();
  LightTestContext rc;
  // Black outside the cap: nothing is sampled there.
  EXPECT_NEAR(d.dome().getPdf(0, Vector(), normalize(Vector(1, 0, 0.2f)), rc), 0, 1e-6f);
  // Half the cells hold all the light: twice the uniform density.
  EXPECT_NEAR(d.dome().getPdf(0, Vector(), normalize(Vector(0.2f, 0, 1)), rc), 2, 1e-4f);
  // A hemispherical textured dome below its horizon takes the first column.
  EXPECT_NEAR(d.dome().getPdf(0, Vector(), Vector(0, 0, -1), rc), 0, 1e-6f);
}

TEST(LightDome, ShadowRayLengthByTheRayDistanceMode) {
  // The three candidate lengths, 1e18, 250 and 40, are all different, and the latter two are set
  // in every case. The length that comes back therefore tells which source the mode picked.
  const struct {
    const char* label;
    int mode;
    bool giOn;
    double expected;
  } cases[] = {{"mode 0", 0, true, 1e18},
               {"mode 1, the GI ray distance off", 1, false, 1e18},
               {"mode 1, the GI ray distance on", 1, true, 250},
               {"mode 2, the light's own", 2, false, 40},
               {"another mode", 3, true, 1e18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeAt d;
    ASSERT_TRUE(d.L.ok());
    d.L.set("dome_rayDistanceMode", TeskParamValue::ofInt(c.mode));
    d.L.set("dome_rayDistance", TeskParamValue::ofFloat(40));
    d.L.renderer.getSequenceData().gi.rayDistanceOn = c.giOn;
    d.L.renderer.getSequenceData().gi.rayDistance = 250;
    d.L.begin();
    LightTestContext rc;
    rc.renderer = &d.L.renderer;
    CosineBRDF brdf;
    d.L.light->illuminate(rc, brdf, nullptr);
    // back() on an empty vector is undefined, so the test stops here if illuminate spawned no
    // shadow context.
    ASSERT_FALSE(rc.shadows.empty());
    const LightTestContext& shadow = rc.shadows.back();
    // Without a traced ray the last* fields would hold only their initial values, and the
    // comparison below would say nothing about the dome.
    ASSERT_GT(shadow.shadowRays, 0);
    EXPECT_DOUBLE_EQ(shadow.lastShadowEnd, c.expected);
    EXPECT_NEAR(shadow.lastShadowRay.dir.length(), 1, 1e-5f) << "a unit ray toward the dome";
  }
}

// A shading point whose shadow rays meet an occluder `distance` away.
class OccluderContext : public LightTestContext {
public:
  class Shadow : public LightTestContext {
  public:
    // Stands in for tracing: the occluder blocks fully once the ray's reach exceeds `distance`.
    // The reach is multiplied by the direction's length because start and end are in units of it.
    void traceShadowRay(const TraceRay& ray, double start, double end, const TeskHitResult*) override {
      shadowOpacity = Color((end - start) * ray.dir.length() > distance ? 1.0f : 0.0f);
    }
    double distance = 0;
  };
  OccluderContext(uint64_t seed, double distance) : LightTestContext(seed) { shadow.distance = distance; }
  // Hands out the same member for each spawned context, so nothing is allocated. The pointer is
  // good as long as this object lives, and a second spawn reuses the first one's state.
  TeskContext* spawnShadowContext(int, const Color&, unsigned flags, const Vector&) override {
    shadow.rayFlags = flags;
    return &shadow;
  }
  Shadow shadow;
};

TEST(LightDome, AnOccluderBeyondTheRayDistanceCastsNoShadow) {
  // The occluder stands at 50. An unlimited ray of 1e18 passes that and is blocked, giving 0. A
  // ray limited to 10 ends before it, so the full white light arrives, giving 1.
  const struct {
    const char* label;
    int mode;
    double expected;
  } cases[] = {{"unlimited", 0, 0}, {"limited before the occluder", 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeAt d;
    ASSERT_TRUE(d.L.ok());
    d.L.set("dome_rayDistanceMode", TeskParamValue::ofInt(c.mode));
    d.L.set("dome_rayDistance", TeskParamValue::ofFloat(10));
    d.L.begin();
    OccluderContext rc(3, 50);
    rc.renderer = &d.L.renderer;
    CosineBRDF brdf;
    EXPECT_NEAR(d.L.light->illuminate(rc, brdf, nullptr).r, c.expected, 0.05);
  }
}

// Photons ---------------------------------------------------------------------------

TEST(LightDome, PhotonsCrossTheDiscTowardTheSceneWithTheirPower) {
  const float Rt = 3, Re = 20, energy = 0.25f;
  const Vector P(1, 2, 3);
  const struct {
    const char* label;
    bool spherical;
    bool diffuse;
  } cases[] = {{"hemisphere, caustic photon", false, false}, {"sphere, diffuse photon", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeAt d(c.spherical);
    ASSERT_TRUE(d.L.ok());
    d.L.set("transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), P)));
    d.L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 2)));
    d.L.set("dome_targetRadius", TeskParamValue::ofFloat(Rt));
    d.L.set("dome_emitRadius", TeskParamValue::ofFloat(Re));
    d.L.set("diffuseMult", TeskParamValue::ofFloat(3));
    d.L.set("causticMult", TeskParamValue::ofFloat(5));
    d.L.begin();
    // Photons with the diffuse flag take diffuseMult, the others causticMult. The two factors
    // differ so that a mix-up would show in the power.
    const float m = c.diffuse ? 3.0f : 5.0f;
    double radius2 = 0;
    for (int i = 0; i < 200; i++) {
      // A fixed seed per photon makes the draws differ from one another yet repeat from run to
      // run, so the statistical check after the loop gives the same outcome each time.
      TeskPhotonContext pc(100 + i);
      pc.rayFlags = (c.diffuse ? rayFlagDiffusePhoton : 0u) | rayFlagPhotonDensities;
      d.L.light->emitPhoton(pc, 0, energy);
      // The photon flies away from the dome, so the reversed ray direction points toward the part
      // of the sky it came from.
      const Vector D = -pc.rayDir;
      ASSERT_NEAR(D.length(), 1, 1e-5f);
      if (!c.spherical) {
        ASSERT_GE(D.z, -1e-6f) << "from above the horizon";
      }
      const Vector q(float(pc.rayOrigin.x - P.x), float(pc.rayOrigin.y - P.y), float(pc.rayOrigin.z - P.z));
      ASSERT_NEAR(dotf(q, D), Re, 1e-3f) << "the disc lies Re toward the dome";
      // Removes the part of the offset along D. What is left lies in the disc's plane, and its
      // length is the distance from the disc's centre.
      const Vector across = q - D * dotf(q, D);
      ASSERT_LE(across.length(), Rt * 1.0001f);
      radius2 += dotf(across, across);
      // Power is colour * energy * multiplier * Rt^2. For the caustic case the blue channel is 2 *
      // 0.25 * 5 * 9 = 22.5. The spherical flag does not enter here, only in the density below.
      ASSERT_NEAR(pc.power.b, 2 * energy * m * Rt * Rt, 1e-4f);
      ASSERT_NEAR(pc.power.r, 0.5f * energy * m * Rt * Rt, 1e-4f);
      EXPECT_FLOAT_EQ(pc.emissionWeight, 1);
      EXPECT_NEAR(pc.emissionDensity, (c.spherical ? 0.5 : 1) / (pi * Rt * Rt), 1e-7);
      EXPECT_NEAR(dotf(pc.emitterNormal, D), -1, 1e-5f);
    }
    // For points uniform over a disc the mean squared radius is Rt^2 / 2, here 4.5. Points drawn
    // with a uniform radius would crowd toward the centre and give Rt^2 / 3 = 3.
    EXPECT_NEAR(radius2 / 200, Rt * Rt / 2, 0.1 * Rt * Rt / 2) << "uniform over the disc";
  }
}

TEST(LightDome, ZeroTargetRadiusGivesPhotonsNoPower) {
  DomeAt d;
  ASSERT_TRUE(d.L.ok());
  // The power carries Rt^2 as a factor, so a zero radius must give exactly zero, not a small
  // number or a NaN.
  d.L.set("dome_targetRadius", TeskParamValue::ofFloat(0));
  d.L.begin();
  TeskPhotonContext pc(5);
  d.L.light->emitPhoton(pc, 0, 1);
  EXPECT_EQ(pc.power.r, 0);
}

TEST(LightDome, TexturedPhotonDirectionsFollowTheTable) {
  // A texture whose brightness grows with height in bands: the photons'
  // heights against the table's cells, by chi-square over 16 bands.
  LightTestPlugins plugins;
  // Built here and not through capTexture because the outside must not be black: bands with an
  // expected count of zero would make the chi-square divide by zero.
  Plugin* tex = plugins.make("TestLightTex");
  ASSERT_NE(tex, nullptr);
  LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(3));
  LightTestPlugins::set(tex, "cap_dir", TeskParamValue::ofVector(Vector(0, 0, 1)));
  LightTestPlugins::set(tex, "cap_angle", TeskParamValue::ofFloat(float(pi / 3)));
  LightTestPlugins::set(tex, "color_a", TeskParamValue::ofColor(Color(3, 3, 3)));
  LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(1, 1, 1)));
  refresh(tex);
  DomeAt d;
  ASSERT_TRUE(d.L.ok());
  d.L.set("dome_tex", TeskParamValue::ofPlugin(tex));
  d.L.set("use_dome_tex", TeskParamValue::ofBool(true));
  d.L.set("tex_resolution", TeskParamValue::ofInt(32));
  d.L.begin();
  ASSERT_TRUE(d.dome().textured());
  // Cells of u >= 0.5 hold 3, the others 1; bands of two cells each.
  const int bands = 16;
  double p[bands], total = 0;
  // Eight bands of weight 1 and eight of weight 3 sum to 32, so 20000 photons should give 625 in
  // each lower band and 1875 in each upper one.
  for (int b = 0; b < bands; b++) total += p[b] = (b >= bands / 2) ? 3 : 1;
  const int n = 20000;
  int count[bands] = {};
  Color power;
  for (int i = 0; i < n; i++) {
    TeskPhotonContext pc(7 + i);
    d.L.light->emitPhoton(pc, 0, 1);
    const float u = -pc.rayDir.z;
    // A height of exactly 1 would give band 16, and rounding can push one slightly below 0; the
    // clamp keeps both inside the array.
    count[std::clamp(int(u * bands), 0, bands - 1)]++;
    power += pc.power;
  }
  double chi2 = 0;
  for (int b = 0; b < bands; b++) {
    const double e = n * p[b] / total;
    chi2 += (count[b] - e) * (count[b] - e) / e;
  }
  EXPECT_LT(chi2, 37.7) << "15 degrees of freedom, p = 0.001";
  // Each photon carries its cell's colour over its density: on average the
  // dome's mean colour times the disc.
  const double Rt = 100, mean = (3 + 1) / 2.0;
  EXPECT_NEAR(power.r / n, mean * Rt * Rt, 0.01 * mean * Rt * Rt);
}

// The visible dome in a ray server ---------------------------------------------------

struct DomeInServer {
  // Declared before the dome and so destroyed after it. The destructor's freeMem runs before
  // either member goes, which lets the server drop the primitive while the dome that owns it still
  // exists.
  TeskRaycast::DefaultRayServer server;
  DomeAt d;
  explicit DomeInServer(bool spherical = false, const char* flag = nullptr) : d(spherical) {
    if (!d.L.ok()) return;
    if (flag) d.L.set(flag, TeskParamValue::ofBool(true));
  }
  // Begins the light and builds the server with a floor at z = -1 under x < 0.
  bool begin() {
    // The server must be known to the sequence data before the light begins, and geometry must be
    // added before build(), as the build covers only what was added by then.
    d.L.renderer.getSequenceData().rayServer = &server;
    d.L.begin();
    // The triangle has its corners at (-10, -10), (0, -10) and (0, 10). The point below the tests'
    // ray origin, (-1, 0), is inside it, and nothing of it reaches past x = 0.
    const float floor[9] = {-10, -10, -1, 0, -10, -1, 0, 10, -1};
    server.addStaticTriangle(nullptr, server.newId(), floor);
    auto* g = static_cast<GeomGenInterface*>(d.L.plugin->getInterface(EXT_GEOM_GEN));
    if (!g) return false;
    g->addGeometry(&d.L.renderer);
    return server.build(1, nullptr, nullptr, nullptr) == 1;
  }
  // Whether the ray of `rc` from `o` along `dir` ends on the dome.
  bool seesDome(TeskContext* rc, const double o[3], const Vector& dir, IntersectionData* data = nullptr) {
    RayRecord ray;
    // The context's own rayMax limits the ray, so a test can shorten it through `rc`. Without a
    // context the length is 1e18.
    ray.setRay(o, dir, 0, rc ? rc->rayMax : 1e18);
    ray.context = rc;
    NearestHitRecorder hit;
    // `data` is left untouched on a miss, so callers may read it only after a true result.
    if (server.intersect(ray, 0, &hit, 0) <= 0) return false;
    if (data) *data = hit.data;
    return ray.hit.primitive == static_cast<GenericPrimitive*>(&d.dome().primitive);
  }
  ~DomeInServer() { server.freeMem(); }
};

TEST(LightDomeGeometry, WhichRaysSeeTheDome) {
  const double o[3] = {-1, 0, 0};
  // `down` passes the floor's edge (x = 0) before it reaches z = -1.
  const Vector up(0, 0, 1), down(1, 0, -0.3f), floorward(0, 0, -1);
  struct Case {
    const char* label;
    bool spherical;
    const char* flag;  // a light parameter set true
    unsigned rayFlags;
    double rayMax;
    Vector dir;
    bool onlyGI;
    bool expected;
  };
  // The dome counts as infinitely far: a ray must be allowed to run about 1e16 to reach it, while
  // 1e15 counts as limited and misses. Hiding the dome from camera rays, by `invisible` or by
  // lightOnlyGI, leaves the tested secondary rays seeing it.
  const Case cases[] = {
      {"a camera ray that misses", false, nullptr, 0, 1e18, up, false, true},
      {"a camera ray that hits the floor", true, nullptr, 0, 1e18, floorward, false, false},
      {"below the horizon", false, nullptr, 0, 1e18, normalize(down), false, false},
      {"below the equator of a sphere", true, nullptr, 0, 1e18, normalize(down), false, true},
      {"invisible, a camera ray", false, "invisible", 0, 1e18, up, false, false},
      {"invisible, a reflection", false, "invisible", rayFlagReflection, 1e18, up, false, true},
      {"invisible, a diffuse ray", false, "invisible", rayFlagGI, 1e18, up, false, true},
      {"lights for GI only, a camera ray", false, nullptr, 0, 1e18, up, true, false},
      {"lights for GI only, a diffuse ray", false, nullptr, rayFlagGI, 1e18, up, true, true},
      {"a shadow ray", false, nullptr, rayFlagShadow, 1e18, up, false, false},
      {"a limited ray", false, nullptr, rayFlagGI, 1e15, up, false, false},
      {"a ray limited to 1e16", false, nullptr, 0, 1e16, up, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DomeInServer s(c.spherical, c.flag);
    ASSERT_TRUE(s.d.L.ok());
    s.d.L.renderer.getSequenceData().options.lightOnlyGI = c.onlyGI;
    ASSERT_TRUE(s.begin());
    LightTestContext rc;
    rc.renderer = &s.d.L.renderer;
    rc.rayFlags = c.rayFlags;
    rc.rayMax = c.rayMax;
    rc.traceSerial = 17;
    IntersectionData data;
    EXPECT_EQ(s.seesDome(&rc, o, c.dir, &data), c.expected);
    // The remaining checks read hit data that exists only if the dome was hit.
    if (!c.expected) continue;
    EXPECT_EQ(data.shadeData, static_cast<TeskShadeData*>(&s.d.dome().geomGen));
    EXPECT_NEAR(dotf(data.gnormal, c.dir), -1, 1e-5f) << "facing back along the ray";
    EXPECT_EQ(data.bary.x, 0);
  }
}

TEST(LightDomeGeometry, ReflectionsAndDiffuseRaysByTheLightsSwitches) {
  const double o[3] = {-1, 0, 0};
  // The cases come in pairs with the same switch off. The camera ray in each pair shows that the
  // switch removes its own kind of ray and not the dome as a whole.
  const struct {
    const char* label;
    const char* param;
    unsigned rayFlags;
    bool expected;
  } cases[] = {{"no reflections, a reflection", "affectReflections", rayFlagReflection, false},
               {"no reflections, a camera ray", "affectReflections", 0, true},
               {"no diffuse light, a diffuse ray", "affectDiffuse", rayFlagGI, false},
               {"no diffuse light, a camera ray", "affectDiffuse", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DomeInServer s;
    ASSERT_TRUE(s.d.L.ok());
    s.d.L.set(c.param, TeskParamValue::ofBool(false));
    ASSERT_TRUE(s.begin());
    LightTestContext rc;
    rc.renderer = &s.d.L.renderer;
    rc.rayFlags = c.rayFlags;
    rc.traceSerial = 3;
    EXPECT_EQ(s.seesDome(&rc, o, Vector(0, 0, 1)), c.expected);
  }
}

TEST(LightDomeGeometry, OneTraceMeetsTheDomeOncePerLevel) {
  DomeInServer s;
  ASSERT_TRUE(s.d.L.ok());
  ASSERT_TRUE(s.begin());
  const double o[3] = {-1, 0, 0};
  const Vector up(0, 0, 1);
  LightTestContext rc;
  rc.renderer = &s.d.L.renderer;
  rc.traceSerial = 5;
  // The dome stamps each hit with the trace serial and the level, and a second hit with the same
  // pair is refused. The steps below change one of the two at a time, so their order matters.
  EXPECT_TRUE(s.seesDome(&rc, o, up)) << "the first time";
  EXPECT_FALSE(s.seesDome(&rc, o, up)) << "the same trace again";
  rc.rayDepth = 2;
  EXPECT_TRUE(s.seesDome(&rc, o, up)) << "the same serial two levels deeper";
  rc.rayDepth = 0;
  rc.traceSerial = 6;
  EXPECT_TRUE(s.seesDome(&rc, o, up)) << "a new trace";
  EXPECT_FALSE(s.seesDome(nullptr, o, up)) << "a visibility query without a context";
  // A new frame forgets the stamps.
  s.d.L.frameEnd();
  s.d.L.tesk->frameBegin(&s.d.L.renderer);
  // Serial 6 at depth 0 was already used above, so this hit can succeed only if the new frame
  // cleared the stamps.
  EXPECT_TRUE(s.seesDome(&rc, o, up));
}

TEST(LightDomeGeometry, TheGeneratorAnswersForTheLight) {
  DomeInServer s;
  ASSERT_TRUE(s.d.L.ok());
  s.d.L.set("objectID", TeskParamValue::ofInt(7));
  s.d.L.set("invisible", TeskParamValue::ofBool(true));
  ASSERT_TRUE(s.begin());
  DomeLightGeomGen& g = s.d.dome().geomGen;
  // The generator passes interface requests on to the light, so code that holds only the hit's
  // shade data can still reach the light and its real-time record.
  EXPECT_EQ(g.getInterface(EXT_LIGHT), static_cast<PluginInterface*>(s.d.L.light));
  EXPECT_NE(g.getInterface(EXT_RTLIGHT), nullptr);
  auto* base = static_cast<DefaultTeskShadeData*>(g.getInterface(EXT_DEFAULT_SHADE_DATA));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getObjectID(), 7);
  EXPECT_EQ(base->getPrimaryVisibility(), 0);
  EXPECT_EQ(base->getInstanceID(), s.d.dome().renderId);
  EXPECT_EQ(s.server.getPrimitiveCount(5), 0) << "counted at freeMem";
  // The count is brought up to date by this call, so it reads 0 before and 1 after. The destructor
  // calls freeMem a second time.
  s.server.freeMem();
  EXPECT_EQ(s.server.getPrimitiveCount(5), 1) << "one listed primitive";
}

TEST(LightDomeGeometry, ADisabledDomeAddsNothingAndHasNoRecord) {
  DomeInServer s;
  ASSERT_TRUE(s.d.L.ok());
  s.d.L.set("enabled", TeskParamValue::ofBool(false));
  // begin() still succeeds: the generator adds no primitive and the server is built from the floor
  // alone. The upward ray, which would see an enabled dome, then meets nothing.
  ASSERT_TRUE(s.begin());
  const double o[3] = {-1, 0, 0};
  LightTestContext rc;
  rc.traceSerial = 1;
  EXPECT_FALSE(s.seesDome(&rc, o, Vector(0, 0, 1)));
  auto* rt = static_cast<RTLightInterface*>(s.d.L.plugin->getInterface(EXT_RTLIGHT));
  EXPECT_EQ(rt->getRTLightData(), nullptr);
}

// The real-time record ---------------------------------------------------------------

TEST(LightDome, TheRealTimeRecord) {
  const struct {
    const char* label;
    bool textured;
    bool spherical;
  } cases[] = {{"untextured hemisphere", false, false}, {"textured sphere", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightTestPlugins plugins;
    const Matrix m(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1));
    DomeAt d(c.spherical, m);
    ASSERT_TRUE(d.L.ok());
    // Replaces the transform set by the constructor, which has no offset, with the same rotation
    // moved to (4, 5, 6).
    d.L.set("transform", TeskParamValue::ofTransform(Transform(m, Vector(4, 5, 6))));
    d.L.set("shadowBias", TeskParamValue::ofFloat(0.25f));
    if (c.textured) d.capTexture(plugins, Vector(0, 0, 1), 1, 1, 4, 0.5f);
    d.L.begin();
    auto* rt = static_cast<RTLightInterface*>(d.L.plugin->getInterface(EXT_RTLIGHT));
    ASSERT_NE(rt, nullptr);
    RTLightData* r = rt->getRTLightData();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 65);
    // Without a texture both sizes are -1, so H + 1 is 0 and only the 35 header words remain, 140
    // bytes. With 4 by 4 cells there are 5 rows of 22 words, 145 words or 580 bytes.
    const int W = c.textured ? 4 : -1, H = W;
    const int words = 35 + (H + 1) * (4 * W + 6);
    ASSERT_EQ(r->size, words * 4);
    const float* f = static_cast<const float*>(r->data);
    int kind;
    // The first word holds an integer inside an array of floats. Copying its bytes reads it
    // without breaking the aliasing rules, as a cast pointer would.
    std::memcpy(&kind, f, sizeof kind);
    EXPECT_EQ(kind, 65);
    EXPECT_EQ(f[1], 4);
    EXPECT_EQ(f[3], 6);
    EXPECT_EQ(f[4], d.dome().color.r);
    EXPECT_EQ(f[7], 1);
    EXPECT_EQ(f[8], 0.25f);
    EXPECT_EQ(f[9], c.textured ? 0.5f : 1.0f);
    EXPECT_EQ(f[10], 29);
    EXPECT_EQ(f[12], c.spherical ? 1 : 0);
    EXPECT_EQ(f[13], 0);
    EXPECT_EQ(f[14], 1) << "X, the first column";
    EXPECT_EQ(f[16], -1) << "Y";
    EXPECT_EQ(f[21], 1) << "Z";
    EXPECT_EQ(f[22], c.textured ? 1 : 0);
    EXPECT_EQ(f[30], W);
    EXPECT_EQ(f[31], H);
    EXPECT_EQ(f[32], W);
    EXPECT_EQ(f[33], H);
    if (c.textured) {
      double total;
      int w, h, ew, eh;
      d.dome().lightTexture.sampler.getExportInfo(total, w, h, ew, eh);
      EXPECT_FLOAT_EQ(f[29], float(total));
      const TexImportanceRow* const* rows = d.dome().lightTexture.sampler.getRows();
      // A row has two words, then W + 1 cdf entries, then colours of three floats each. For W = 4
      // the last cdf entry is word 6, and the red of colour 1 is word 7 + 3 = 10.
      const float* row1 = f + 35 + (4 * W + 6);
      EXPECT_FLOAT_EQ(row1[0], float(rows[1]->sum));
      EXPECT_FLOAT_EQ(row1[2 + W], float(rows[1]->cdf[W]));
      EXPECT_FLOAT_EQ(row1[3 + W + 3], rows[1]->colours[1].r);
      // One extra row follows the H real ones, which is why the size counts H + 1. It carries the
      // table's total in its second word.
      const float* sentinel = f + 35 + H * (4 * W + 6);
      EXPECT_FLOAT_EQ(sentinel[1], float(total));
      EXPECT_EQ(sentinel[2], 0);
    }
    // The record goes back through the interface that made it, and only after the last read, since
    // `f` and the row pointers look into its data.
    rt->freeRTLightData(r);
  }
}

}  // namespace
