// tesk_sunsky loaded as the core loads it: the sun's light on a shading point
// against the published sun figures, the disc's soft horizon, photons and
// their densities, the real-time record, samplers against illuminate, and
// the sky texture following a linked sun.
#include "lights/framework/TeskLight.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "lights/skymodel/SkyData.h"
#include "lights/skymodel/TeskSunInterface.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace TUtils {
namespace {

constexpr double pi = std::numbers::pi;

// A transform whose third axis points at the sun at zenith angle theta in
// the x-z plane.
Transform sunAt(double theta, const Vector& offset = Vector(0, 0, 0)) {
  // The axes stay orthonormal for any theta: theta = 0 gives the identity, and theta = pi / 2
  // points the third axis along +x.
  const Vector w(float(std::sin(theta)), 0, float(std::cos(theta)));
  const Vector u(float(std::cos(theta)), 0, float(-std::sin(theta)));
  return Transform(Matrix(u, Vector(0, 1, 0), w), offset);
}

// A loaded SunLight under a bare test context. Tests set parameters first, then call begin, then
// ask for light, because the parameters are taken up at the frame's start.
struct Sun : LoadedLight {
  Sun() : LoadedLight("SunLight", "tesk_sunsky") {}
  // Builds a new context on each call with the same default seed, so two calls differ by the
  // normal or the light's parameters and not by their random numbers.
  Color lightOn(const Vector& n, int seed = 7) {
    LightTestContext rc(seed);
    rc.at(TracePoint(0, 0, 0), normalize(n));
    CosineBRDF brdf;
    return this->light->illuminate(rc, brdf, nullptr);
  }
};

// The descriptors register themselves at the front of the list, so the order seen here is the
// reverse of their definition; swapping the definitions would break this test.
TEST(SunSkyLibrary, ListsTheSkyFirst) {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_sunsky.so");
  ASSERT_TRUE(lib.ok());
  struct Collect : EnumPluginDescCallback {
    int onDesc(PluginDesc* d) override {
      names.push_back(d->getName());
      ids.push_back(d->getPluginID());
      // A nonzero return keeps the enumeration going; both names are expected below.
      return 1;
    }
    std::vector<std::string> names;
    std::vector<int> ids;
  } all;
  PluginLibDesc* ld = lib.libDesc();
  ASSERT_NE(ld, nullptr);
  EXPECT_STREQ(ld->getName(), "SunSky");
  EXPECT_STREQ(ld->getDescription(), "Tesk Sun and Sky plugins");
  // Without a callback the call still returns the number of descriptors.
  EXPECT_EQ(ld->enumPluginDescs(nullptr), 2);
  ld->enumPluginDescs(&all);
  EXPECT_EQ(all.names, (std::vector<std::string>{"TexSky", "SunLight"}));
  EXPECT_EQ(all.ids, (std::vector<int>{200603080, 2006030100}));
}

// At 60 degrees the horizontal plane's cosine of 0.5 cancels the doubling, 2 * 13830 * 0.5 =
// 13830, while the facing plane keeps 27660. The drop from 17490 to 13830 in red is the longer
// path through the atmosphere.
TEST(SunLight, LightsAFacingPlaneWithThePublishedSun) {
  // Turbidity 3, ozone 0.35, water vapour 2, photometric scale 1: 2x the
  // illumination colour at normal incidence, 2 cos(60) x at 60 degrees.
  struct Case { const char* label; double theta; Vector normal; Color expected; } cases[] = {
      {"zenith sun, facing", 0, Vector(0, 0, 1), Color(2 * 17490, 2 * 17590, 2 * 15240)},
      {"sun at 60 degrees, horizontal plane", pi / 3, Vector(0, 0, 1), Color(13830, 12720, 9580)},
      {"sun at 60 degrees, facing", pi / 3, Vector(float(std::sin(pi / 3)), 0, 0.5f), Color(2 * 13830, 2 * 12720, 2 * 9580)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sun sun;
    ASSERT_TRUE(sun.ok());
    sun.set("transform", TeskParamValue::ofTransform(sunAt(c.theta)));
    sun.begin();
    const Color got = sun.lightOn(c.normal);
    EXPECT_NEAR(got.r, c.expected.r, 0.01 * c.expected.r);
    EXPECT_NEAR(got.g, c.expected.g, 0.01 * c.expected.g);
    EXPECT_NEAR(got.b, c.expected.b, 0.01 * c.expected.b);
  }
}

// Every row changes one parameter from its default and compares green with the default zenith sun.
// The limit row passes enabled = true merely to fill the slot: its angle, about 0.09 degrees above
// the horizon, is what turns the light off.
TEST(SunLight, SizeHorizonAndSwitches) {
  Sun ref;
  ref.begin();
  const Color zenith = ref.lightOn(Vector(0, 0, 1));
  // The last row expects 1.5 because a contribution other than 1 splits the shading into two BRDF
  // calls, and the test BRDF answers each in full: 0.5 + 1. With both contributions at 1 a single
  // call gives 1.
  struct Case { const char* label; const char* param; TeskParamValue value; double theta; double factor; } cases[] = {
      {"size 2 leaves the plane unchanged", "size_multiplier", TeskParamValue::ofFloat(2), 0, 1},
      {"point sun", "size_multiplier", TeskParamValue::ofFloat(0), 0, 1},
      {"sun below the limit angle", "enabled", TeskParamValue::ofBool(true), 1.5692256, 0},
      {"disabled", "enabled", TeskParamValue::ofBool(false), 0, 0},
      {"intensity 3", "intensity_multiplier", TeskParamValue::ofFloat(3), 0, 3},
      {"half the diffuse part, the specular whole", "diffuse_contribution", TeskParamValue::ofFloat(0.5), 0, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sun sun;
    sun.set(c.param, c.value);
    sun.set("transform", TeskParamValue::ofTransform(sunAt(c.theta)));
    sun.begin();
    const Color got = sun.lightOn(Vector(0, 0, 1));
    // The tolerance is a share of the reference and not of the expected value, which is 0 in two
    // rows.
    EXPECT_NEAR(got.g, c.factor * zenith.g, 2e-3 * zenith.g);
  }
}

TEST(SunLight, DiscSetsBehindTheSurfaceGradually) {
  // The disc's angular radius; a plane tilted away from the sun by less than
  // it still sees the part of the disc above its horizon, and the share
  // shrinks to 0 at one radius.
  Sun sun;
  // At 0.9 of a radius only about 2% of the disc is still above the plane's horizon, so it takes
  // more samples than the default 8 subdivisions ask for to hit that sliver reliably.
  sun.set("shadow_subdivs", TeskParamValue::ofInt(24));
  sun.begin();
  // About 0.00466 radians, or 0.27 degrees.
  const double radius = std::acos(0.99998914);
  const Color facing = sun.lightOn(Vector(0, 0, 1));
  double last = 1e30;
  for (double k : {0.0, 0.5, 0.9}) {
    SCOPED_TRACE(k);
    const double tilt = pi / 2 + k * radius;  // the plane's normal tilted past the horizon
    const Color got = sun.lightOn(Vector(float(std::sin(tilt)), 0, float(std::cos(tilt))));
    EXPECT_GT(got.g, 0);
    // With the disc's centre exactly on the horizon, half the samples count and the mean cosine
    // over the whole disc is about 0.00466 * 0.21 = 0.001, half of this limit.
    EXPECT_LT(got.g, 2e-3 * facing.g);
    EXPECT_LT(got.g, last);
    last = got.g;
  }
  // One percent past the radius no part of the disc is left, so the result must be exactly black
  // and not just small.
  const double beyond = pi / 2 + 1.01 * radius;
  EXPECT_EQ(sun.lightOn(Vector(float(std::sin(beyond)), 0, float(std::cos(beyond)))), Color(0.0f));
}

// The two routes run with different seeds, 7 and 11, so they meet within a tolerance and not
// exactly. The cosine hardly changes across so small a disc, which is why 1e-3 is enough.
TEST(SunLight, SamplersAgreeWithIlluminate) {
  Sun sun;
  sun.set("transform", TeskParamValue::ofTransform(sunAt(0.4)));
  sun.begin();
  const Vector n = normalize(Vector(0.2f, 0.1f, 1));
  const Color direct = sun.lightOn(n);
  LightTestContext rc(11);
  rc.at(TracePoint(0, 0, 0), n);
  CosineBRDF brdf;
  LightSampler* s = sun.light->newSampler(rc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getSubdivs(), 8);
  EXPECT_EQ(s->getLightPdf(rc), 1e18f);
  const Color viaSampler = s->eval(rc, brdf);
  // A sampler goes back to the light that made it, with the same context.
  sun.light->releaseSampler(rc, s);
  EXPECT_NEAR(viaSampler.g, direct.g, 1e-3 * direct.g);
  // Fully shadowed: the shadow colour lights instead.
  Sun shaded;
  shaded.set("shadow_color", TeskParamValue::ofColor(Color(0.1f, 0.1f, 0.1f)));
  shaded.begin();
  LightTestContext dark(3);
  dark.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
  // Full opacity brings the visible sun to 0 and leaves 0.1 * 1 of shadow colour. The expected 0.1
  // shows that this colour is not multiplied by the sun's.
  dark.opacity = Color(1, 1, 1);
  CosineBRDF b2;
  const Color lit = shaded.light->illuminate(dark, b2, nullptr);
  EXPECT_NEAR(lit.g, 0.1f, 1e-4f);
}

TEST(SunLight, DiffuseRaysTakeSpecularLightOnlyForReflectiveCaustics) {
  Sun sun;
  ASSERT_TRUE(sun.ok());
  sun.begin();
  expectSpecularOnDiffuseRaysOnlyForReflectiveCaustics(sun);
}

// The light's axis is deliberately not aimed at the target. The emission disc is therefore centred
// on that axis at the target's distance, and not on the target itself.
TEST(SunLight, PhotonsStartOnTheDiscAroundTheTarget) {
  Sun sun;
  sun.set("transform", TeskParamValue::ofTransform(sunAt(0.5, Vector(40, 0, 80))));
  sun.set("target_transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 0))));
  sun.begin();
  const Vector w = normalize(Vector(float(std::sin(0.5)), 0, float(std::cos(0.5))));
  const Vector pos(40, 0, 80);
  // The target sits at the origin, so the distance is the length of the light's position, about
  // 89.44.
  const float distance = pos.length();
  // Comes to about (-2.88, 0, 1.51).
  const Vector target = pos - w * distance;  // the disc's centre
  int inner = 0;
  constexpr int n = 4000;
  for (int i = 0; i < n; i++) {
    // A new seed per photon gives each its own random numbers; a fixed one would repeat the same
    // photon 4000 times.
    TeskPhotonContext pc(i + 1);
    pc.rayFlags = rayFlagDiffusePhoton;
    sun.light->emitPhoton(pc, 0, 1.0f);
    const Vector o(float(pc.rayOrigin.x), float(pc.rayOrigin.y), float(pc.rayOrigin.z));
    const Vector d = pc.rayDir;
    // A little looser than the disc's cosine of 0.99998914, to leave room for rounding.
    ASSERT_GT(dotf(-d, w), 0.99998f);
    // The photon crosses the disc one target distance after its start.
    const Vector off = o + d * distance - target;
    // Removing the part along the axis leaves the distance from it. The photons are slightly
    // tilted, so they reach the disc's plane a little before or after this point, hence the slack
    // of 0.05 on the radius of 50.
    const float radial = (off - w * dotf(off, w)).length();
    ASSERT_LE(radial, 50.05f);
    if (radial < 50.0f / std::sqrt(2.0f)) inner++;
  }
  // Uniform over the disc: half the photons within r / sqrt 2 (4 sigma).
  EXPECT_NEAR(inner, n / 2, 4 * std::sqrt(n * 0.25));

  float a = 0, b = 0;
  LightTestContext rc;
  sun.light->getEmissionPdfs(rc, a, b);
  EXPECT_EQ(a, 1.0f);
  // The density is one over the area of a disc of radius 50, about 1.27e-4.
  EXPECT_NEAR(b, 1 / (2500 * pi), 1e-9);
  // The sun lies in the x-z plane, so a step along y is a step straight away from the axis: 60
  // falls outside the radius of 50, and 20 further down falls inside.
  rc.at(TracePoint(target.x, target.y + 60, target.z), Vector(0, 0, 1));
  float pdf = -1;
  sun.light->getEmissionDirPdf(rc, Vector(0, 0, -1), pdf);
  EXPECT_EQ(pdf, 0.0f);
  rc.at(TracePoint(target.x, target.y + 20, target.z), Vector(0, 0, 1));
  sun.light->getEmissionDirPdf(rc, Vector(0, 0, -1), pdf);
  EXPECT_NEAR(pdf, 1 / (2500 * pi), 1e-9);
  LightSampler* s = sun.light->newSampler(rc);
  ASSERT_NE(s, nullptr);
  // getSamplePdfs reads the ray's origin and not the shading point, so it is the origin that has
  // to be moved.
  rc.rayOrigin = TracePoint(target.x, target.y + 60, target.z);
  s->getSamplePdfs(rc, a, b);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 1e18f);
  sun.light->releaseSampler(rc, s);
  EXPECT_EQ(sun.light->getDiffusePhotonCount(), 250000);
  EXPECT_EQ(sun.light->getCausticPhotonCount(), 1000000);
}

TEST(SunLight, RealTimeRecord) {
  Sun sun;
  sun.begin();
  auto* rt = static_cast<RTLightInterface*>(sun.plugin->getInterface(EXT_RTLIGHT));
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->getRTLightKind(), -1);
  RTLightData* r = rt->getRTLightData();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, 4);
  // The 48 bytes are one 4-byte int followed by eleven floats, 4 + 44.
  EXPECT_EQ(r->size, 48);
  int kind;
  float f[11];
  // Copying the bytes out avoids reading an untyped buffer through pointers of other types.
  std::memcpy(&kind, r->data, 4);
  std::memcpy(f, static_cast<char*>(r->data) + 4, 44);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(Vector(f[0], f[1], f[2]), Vector(0, 0, 1));
  // The record carries the doubled sun colour, the same factor that the samplers apply.
  EXPECT_NEAR(f[3], 2 * 17490, 0.01 * 2 * 17490);
  EXPECT_EQ(f[6], 1.0f);
  // Neighbouring floats just below 1 are about 6e-8 apart, so this tolerance accepts only the very
  // same float.
  EXPECT_NEAR(f[8], 0.99998914f, 2e-8f);
  // The record is released through the interface that handed it out.
  rt->freeRTLightData(r);

  // A disabled sun answers with null for the record and the sampler and with no photons, so
  // callers have to check for null.
  Sun off;
  off.set("enabled", TeskParamValue::ofBool(false));
  off.begin();
  auto* rt2 = static_cast<RTLightInterface*>(off.plugin->getInterface(EXT_RTLIGHT));
  EXPECT_EQ(rt2->getRTLightData(), nullptr);
  LightTestContext rc;
  EXPECT_EQ(off.light->newSampler(rc), nullptr);
  EXPECT_EQ(off.light->getDiffusePhotonCount(), 0);
}

// A TexSky loaded from the plugin library. If the class is not found the pointers stay null, which
// tests can check through tex. The destructor deletes the plugin before the library member is
// destroyed, as the plugin's code lives in that library.
struct Sky {
  Sky() : library(std::string(TESK_PLUGIN_DIR) + "/tesk_sunsky.so") {
    desc = library.find("TexSky");
    if (!desc) return;
    plugin = desc->newPlugin(nullptr);
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    tex = static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE));
  }
  ~Sky() {
    if (plugin) desc->deletePlugin(plugin);
  }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  // The probability is the density of the ray that meets the sky. Its default of 0 leaves the disc
  // out, and 1e18 stands for a mirror's ray.
  Color along(const Vector& d, float prob = 0, unsigned flags = 0) {
    LightTestContext rc;
    rc.rayDir = normalize(d);
    rc.sampleProbability = prob;
    rc.rayFlags = flags;
    return tex->getTexColor(rc).color;
  }
  LoadedLibrary library;
  PluginDesc* desc = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  TextureInterface* tex = nullptr;
};

TEST(TexSky, FollowsALinkedSun) {
  Sun sun;
  sun.set("transform", TeskParamValue::ofTransform(sunAt(0.6)));
  sun.set("turbidity", TeskParamValue::ofFloat(5));
  // The sun has to begin its frame before the linked sky does, because the sky asks it for its
  // parameters in frameBegin.
  sun.begin();
  Sky own;
  ASSERT_NE(own.tex, nullptr);
  own.set("transform", TeskParamValue::ofTransform(sunAt(0.6)));
  own.set("turbidity", TeskParamValue::ofFloat(5));
  own.tesk->frameBegin(&sun.renderer);
  Sky linked;
  linked.set("sun", TeskParamValue::ofPlugin(sun.plugin));
  linked.set("turbidity", TeskParamValue::ofFloat(9));  // ignored while linked
  linked.tesk->frameBegin(&sun.renderer);
  const Vector sunDir(float(std::sin(0.6)), 0, float(std::cos(0.6)));
  for (const Vector& d : {Vector(0, 0, 1), Vector(1, 0, 0.1f), Vector(-0.3f, 0.8f, 0.4f), sunDir}) {
    // Equality is exact: both skies feed the same parameters to the same model. The last direction
    // looks into the disc, so its colour is compared too.
    EXPECT_EQ(linked.along(d, 1e18f), own.along(d, 1e18f));
  }
  // The disc shows to mirror rays, not to diffuse ones, and never below 1e-12.
  const Color plain = linked.along(sunDir, 0);
  EXPECT_GT(linked.along(sunDir, 1e18f).g, plain.g + 1e8f);
  // The ray flag wins over the density: even 1e18 shows no disc to a diffuse ray.
  EXPECT_EQ(linked.along(sunDir, 1e18f, rayFlagGI), plain);
  EXPECT_EQ(linked.along(sunDir, 0.5e-12f), plain);
  AColor lo, hi;
  linked.tex->getTexColorBounds(lo, hi);
  EXPECT_GT(hi.color.g, 1e9f);

  // A disabled sun: no disc in the sky, the same sky otherwise.
  Sun off;
  off.set("transform", TeskParamValue::ofTransform(sunAt(0.6)));
  off.set("turbidity", TeskParamValue::ofFloat(5));
  off.set("enabled", TeskParamValue::ofBool(false));
  off.begin();
  Sky dark;
  dark.set("sun", TeskParamValue::ofPlugin(off.plugin));
  // Turbidity is not set on this sky, so matching the others below shows that a disabled sun still
  // passes on its parameters.
  dark.tesk->frameBegin(&off.renderer);
  EXPECT_EQ(dark.along(sunDir, 1e18f), plain);
  EXPECT_EQ(dark.along(Vector(0, 0, 1)), own.along(Vector(0, 0, 1)));
  dark.tex->getTexColorBounds(lo, hi);
  EXPECT_GT(hi.color.g, 1e9f);  // the disc colour as maximum even when hidden
}

TEST(TexSky, ASunThatIsNoSunIsIgnored) {
  LoadedLight omni;  // a light without EXT_SUN
  ASSERT_TRUE(omni.ok());
  Sky sky;
  sky.set("sun", TeskParamValue::ofPlugin(omni.plugin));
  sky.set("sky_model", TeskParamValue::ofInt(2));
  // No renderer is given, so the frame runs with time 0, one thread and the default photometric
  // scale.
  sky.tesk->frameBegin(nullptr);
  const Color z = sky.along(Vector(0, 0, 1)), h = sky.along(Vector(1, 0, 0));
  // The overcast sky's brightness follows 1 + 2z, which is 3 at the zenith. The expected 1.002 at
  // the horizon corresponds to z = 0.001 instead of 0. Getting this ratio shows that the sky's own
  // sky_model was used.
  EXPECT_NEAR(z.g / h.g, 3.0 / 1.002, 1e-4);
}

TEST(TexSky, DescribesItsModelToTheRealTimeRenderer) {
  Sky sky;
  auto* rt = static_cast<RTTexInterface*>(sky.plugin->getInterface(EXT_RTTEX));
  ASSERT_NE(rt, nullptr);
  ShaderSource s;
  OCLData data;
  EXPECT_EQ(rt->writeRTSource("parameters", "", "MaterialDescriptor", s, &data), 0);  // no model before a frame
  EXPECT_EQ(s.getText(), "");

  sky.set("transform", TeskParamValue::ofTransform(sunAt(0.6)));
  sky.tesk->frameBegin(nullptr);
  ASSERT_EQ(rt->writeRTSource("parameters", "", "MaterialDescriptor", s, &data), 1);
  EXPECT_EQ(s.getText(), "width 100\nheight 100\narray_id sky\nenv_mapping 5\n");
  ASSERT_EQ(data.getFloatArrayOffset("sky"), 0);
  // 100 by 100 texels of four floats each.
  ASSERT_EQ(data.getFloats().size(), 40000u);
  // Above the horizon a texel is the sky along its direction, without the disc.
  for (int j = 0; j < 50; j += 7) {
    for (int i = 0; i < 100; i += 9) {
      const double phi = (i / 100.0 * 2 - 1) * pi, theta = j / 100.0 * pi;
      const Vector d(float(std::sin(phi) * std::sin(theta)), float(-std::cos(phi) * std::sin(theta)),
                     float(std::cos(theta)));
      if (d.z < 0.001f) continue;
      const Color want = sky.along(d, 1e18f, rayFlagGI);
      // Row 7, column 9 is texel 709 and starts at float 2836; index 1 within it is green.
      const float* texel = &data.getFloats()[size_t(j * 100 + i) * 4];
      EXPECT_NEAR(texel[1], want.g, 1e-4 * want.g) << "row " << j << " column " << i;
    }
  }
  ShaderSource code;
  EXPECT_EQ(rt->writeRTSource("color", "skyOut", "OCL", code, &data), 1);
  // The generated code must assign to the variable name that the caller passed in.
  EXPECT_NE(code.getText().find("skyOut = skycolor;\n"), std::string::npos);
}

}  // namespace
}  // namespace TUtils
