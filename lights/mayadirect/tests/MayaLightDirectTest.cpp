// The Maya-style directional light of the loaded library at shading points:
// hard shadows in one exact sample, the soft-shadow cone in radians and in
// degrees, irradiance-map storage, no photons, the sampler path against
// illuminate, the channels, the real-time record, the flags its textures are
// read with, the flags it hands the BRDF on diffuse rays, its motion samples
// at the ray time.
#include "lights/framework/TeskLight.h"
#include "lights/framework/tests/LightTestFixture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace {

constexpr double pi = std::numbers::pi;

// Each test sets its parameters before begin, because the light derives its soft-shadow switch,
// flags and motion tables from them at the start of the frame.
struct LoadedMaya : LoadedLight {
  LoadedMaya() : LoadedLight("MayaLightDirect", "tesk_MayaLightDirect") {}
};

// The default radius of 0 gives a hard shadow, so the light takes one ray along its axis. At a
// point facing the light the cosine is 1 and the result is intensity times colour: 2 * 1 in red
// and 2 * 0.5 in green.
TEST(MayaLightDirect, HardShadowsTakeOneExactSample) {
  LoadedMaya L;
  ASSERT_TRUE(L.ok());
  L.set("intensity", TeskParamValue::ofFloat(2));
  L.set("color", TeskParamValue::ofColor(Color(1, 0.5f, 0.25f)));
  L.begin();
  LightTestContext rc;
  rc.renderer = &L.renderer;
  rc.at(TracePoint(3, -2, 0), Vector(0, 0, 1));
  CosineBRDF brdf;
  const Color got = L.light->illuminate(rc, brdf, nullptr);
  // Exact comparison holds because these factors are all powers of two.
  EXPECT_EQ(got.r, 2.0f);
  EXPECT_EQ(got.g, 1.0f);
  ASSERT_EQ(rc.shadows.size(), 1u);
  EXPECT_EQ(rc.shadows.back().shadowRays, 1);
  const Vector d = rc.shadows.back().lastShadowRay.dir;
  // Equality rather than a tolerance shows that the hard path adds no offset to the axis.
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.z, 1.0f) << "exactly the light's direction";
  EXPECT_EQ(rc.shadows.back().lastShadowEnd, 1e18) << "an unbounded ray";
  EXPECT_EQ(L.light->getDiffusePhotonCount(), 0);
  EXPECT_EQ(L.light->getCausticPhotonCount(), 0);
}

// Checks the radius twice: by the number of rays illuminate traces and by the directions the
// sampler hands out.
TEST(MayaLightDirect, SoftShadowConeInRadiansAndDegrees) {
  struct Case {
    const char* label;
    float radius;
    int mode;
    double spread;  // the largest tangent offset of a sample direction
  };
  // The same number, 0.1, means a tangent of 0.1 in mode 0 and about 0.001745 in mode 1.
  const Case cases[] = {
      {"radians: the radius is the tangent", 0.1f, 0, 0.1},
      {"degrees: tan(0.1 degrees)", 0.1f, 1, std::tan(0.1 * pi / 180)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaya L;
    ASSERT_TRUE(L.ok());
    L.set("shadowRadius", TeskParamValue::ofFloat(c.radius));
    L.set("shadowRadiusMode", TeskParamValue::ofInt(c.mode));
    L.set("shadowSubdivs", TeskParamValue::ofInt(16));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    CosineBRDF brdf;
    L.light->illuminate(rc, brdf, nullptr);
    ASSERT_EQ(rc.shadows.size(), 1u);
    // The subdivisions are squared: 16 * 16 = 256 rays.
    EXPECT_EQ(rc.shadows.back().shadowRays, 256);
    // Every direction lies within the cone; the spread reaches its edge.
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    int id = 0, flags = 0;
    // init is called by hand here, so this test also has to release the shadow context it returns.
    TeskContext* shadow = s->init(rc, brdf, id, flags);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(id, int(0x975821A2u));
    double widest = 0;
    // Steps u evenly through 0 to 1. The last value is 0.999875, whose square root is about
    // 0.99994, so the sweep comes close to the cone's edge.
    for (int k = 0; k < 4000; k++) {
      // Expects 1 throughout, because a narrow cone about a light facing the surface stays above
      // the horizon.
      ASSERT_EQ(s->sample(rc, *shadow, (k + 0.5f) / 4000), 1.0f);
      const Vector d = shadow->shadowRay.dir;
      // The light's axis is +z, so the sideways length over z is the tangent of the tilt and
      // compares directly with the radius.
      const double t = std::hypot(d.x, d.y) / d.z;
      // The small margin allows for float rounding when the direction is normalised.
      ASSERT_LE(t, c.spread * (1 + 1e-4));
      widest = std::max(widest, t);
    }
    // Guards against a cone that is too narrow, which the upper bound alone would accept.
    EXPECT_GT(widest, 0.97 * c.spread);
    rc.releaseShadowContext(shadow);
    L.light->releaseSampler(rc, s);
  }
}

// With storage on, the light must stay out of direct shading at depth 0 yet still answer after a
// bounce and for the irradiance record.
TEST(MayaLightDirect, IrradianceMapStorage) {
  struct Case {
    const char* label;
    int giDepth;
    bool irradianceSample;
    float expected;
  };
  // The first case stops at the depth test in illuminate; the other two pass it with depth 1 and
  // differ in whether a record is requested.
  const Case cases[] = {
      {"a camera ray gets nothing", 0, false, 0},
      {"after a diffuse bounce it lights", 1, false, 1},
      {"an irradiance-map request gets it", 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaya L;
    ASSERT_TRUE(L.ok());
    L.set("storeWithIrradianceMap", TeskParamValue::ofBool(true));
    L.set("color", TeskParamValue::ofColor(Color(1, 0.5f, 0.25f)));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.giDepth = c.giDepth;
    CosineBRDF brdf;
    IrradSample s;
    EXPECT_NEAR(L.light->illuminate(rc, brdf, c.irradianceSample ? &s : nullptr).r, c.expected, 1e-6f);
    if (c.irradianceSample) {
      // The first three bytes fall by halves, 64, 32, 16, just as the colour does with 1, 0.5,
      // 0.25; the fourth is common to them.
      const uint8_t expected[4] = {64, 32, 16, 129};
      for (int i = 0; i < 4; i++) EXPECT_EQ(s.raw[i], expected[i]) << "byte " << i;
    }
  }
}

// Both ways of asking for light must agree: the integration inside illuminate and a pooled sampler
// evaluated from outside.
TEST(MayaLightDirect, SamplerPathMatchesIlluminate) {
  struct Case {
    const char* label;
    Vector normal;
    Color opacity;
    float radius;
  };
  // The tilted case expects 3 * 0.8 * 0.5 = 1.2, from intensity, cosine and transmission. The last
  // expects 0, as the light lies behind the surface.
  const Case cases[] = {
      {"straight on", Vector(0, 0, 1), Color(0, 0, 0), 0},
      {"tilted, half shadowed", normalize(Vector(0.6f, 0, 0.8f)), Color(0.5f, 0.5f, 0.5f), 0},
      {"facing away", Vector(0, 0, -1), Color(0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaya L;
    ASSERT_TRUE(L.ok());
    L.set("intensity", TeskParamValue::ofFloat(3));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(TracePoint(0, 0, 0), c.normal);
    rc.opacity = c.opacity;
    CosineBRDF brdf;
    const Color a = L.light->illuminate(rc, brdf, nullptr);
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    const Color b = s->eval(rc, brdf);
    L.light->releaseSampler(rc, s);
    // The normal's z is the cosine because the light shines from +z; the max covers the point
    // facing away.
    const float expected = 3 * std::max(0.0f, c.normal.z) * (1 - c.opacity.r);
    EXPECT_NEAR(a.r, expected, 1e-5f);
    EXPECT_NEAR(b.r, a.r, 1e-5f);
  }
}

// A diffuse channel makes the sampler split its BRDF evaluation, while no specular channel is
// attached. The specular part must still be in the total.
TEST(MayaLightDirect, ChannelsReceiveTheirParts) {
  struct ChannelLog : RenderChannelWriter {
    // Adds instead of assigning, so a channel written twice would show up as a doubled value.
    void writeChannel(int channel, const Color& value) override { written[channel] += value; }
    std::map<int, Color> written;
  };
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  LoadedMaya L;
  ASSERT_TRUE(L.ok());
  L.set("intensity", TeskParamValue::ofFloat(2));
  L.set("channels", TeskParamValue::ofList({TeskParamValue::ofPlugin(plugins.channel(1))}));
  L.set("channels_raw", TeskParamValue::ofList({TeskParamValue::ofPlugin(plugins.channel(2))}));
  L.set("channels_diffuse", TeskParamValue::ofList({TeskParamValue::ofPlugin(plugins.channel(3))}));
  L.begin();
  EXPECT_EQ(L.light->getRenderChannelCount(), 1);
  LightTestContext rc;
  rc.renderer = &L.renderer;
  // The unit normal gives a cosine of 0.8, so the raw and diffuse channels expect 2 * 0.8 = 1.6
  // and the total 3.2.
  rc.at(TracePoint(0, 0, 0), normalize(Vector(0, 0.6f, 0.8f)));
  ChannelLog log;
  rc.channels = &log;
  CosineBRDF brdf;
  L.light->illuminate(rc, brdf, nullptr);
  // The cosine BRDF answers both parts alike: the split result is twice the light.
  EXPECT_NEAR(log.written[1].r, 2 * 2 * 0.8f, 1e-5f);
  EXPECT_NEAR(log.written[2].r, 2 * 0.8f, 1e-5f);
  EXPECT_NEAR(log.written[3].r, 2 * 0.8f, 1e-5f);
}

TEST(MayaLightDirect, RealtimeRecord) {
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    LoadedMaya L;
    ASSERT_TRUE(L.ok());
    if (n > 1) {
      // The sample count takes effect with motion blur on; otherwise the record would hold one
      // direction.
      L.renderer.getSequenceData().motionBlur.on = 1;
      L.set("nsamples", TeskParamValue::ofInt(n));
    }
    L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 2)));
    L.set("intensity", TeskParamValue::ofFloat(7));
    L.begin();
    // The cast relies on getInterface returning the address of the RTLightInterface part of the
    // light.
    auto* rt = static_cast<RTLightInterface*>(L.plugin->getInterface(EXT_RTLIGHT));
    ASSERT_NE(rt, nullptr);
    RTLightData* record = rt->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 1);
    // One direction gives 9 + 3 = 12 floats, three give 9 + 9 = 18.
    EXPECT_EQ(record->size, int(sizeof(float)) * (9 + 3 * std::max(n, 1)));
    const float* w = static_cast<const float*>(record->data);
    // The value would be 3.5 if the intensity of 7 were multiplied in.
    EXPECT_EQ(w[1], 0.5f) << "the colour, not times the intensity";
    EXPECT_EQ(w[6], float(n));
    // Reads the z of each stored direction, at 11, 14 and 17 for three samples. The transform is
    // not keyed to move, so each is 1.
    for (int s = 0; s < std::max(n, 1); s++) EXPECT_EQ(w[11 + 3 * s], 1.0f);
    // The record goes back to the light that made it.
    rt->freeRTLightData(record);
  }
}

TEST(MayaLightDirect, TexturesAreReadWithTheTextureEvaluationFlags) {
  // The shadow colour shows where the point is fully shadowed.
  struct Case {
    const char* label;
    const char* param;
    unsigned rayFlags;  // the context's own
    Color opacity;
  };
  // The first two textures show in unshadowed light, so their opacity is 0. The shadow colour
  // needs opacity 1, where the transmission is 0 and the light's own colour drops out. The last
  // case starts with one evaluation flag already set, which setUp has to leave set afterwards.
  const Case cases[] = {
      {"colour texture", "color_tex", 0, Color(0, 0, 0)},
      {"intensity texture", "intensity_tex", 0, Color(0, 0, 0)},
      {"shadow colour texture", "shadowColor_tex", 0, Color(1, 1, 1)},
      {"colour texture, one of the flags already set", "color_tex", rayFlagGI | rayFlagNoResultCache, Color(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    LoadedMaya L;
    ASSERT_TRUE(L.ok());
    L.set(c.param, TeskParamValue::ofPlugin(plugins.flagsTexture()));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.rayFlags = c.rayFlags;
    rc.opacity = c.opacity;
    expectTexturesReadWithTheEvaluationFlags(L, rc);
  }
}

TEST(MayaLightDirect, DiffuseRaysTakeSpecularLightOnlyForReflectiveCaustics) {
  LoadedMaya L;
  ASSERT_TRUE(L.ok());
  L.begin();
  expectSpecularOnDiffuseRaysOnlyForReflectiveCaustics(L);
}

TEST(MayaLightDirect, MotionSamplesAtRayTime) {
  // The light's +z axis tilts towards +x (third column (zx, 0, 1)) while its
  // colour and intensity change, keyed at 0, 0.5 and 1 of the shutter; the
  // point facing +z gets colour x intensity x 1 / sqrt(1 + zx^2). The
  // light's samples are taken at n times spread over the shutter and blended
  // linearly between them: with 2 samples the middle key is never seen.
  struct Key {
    double time;
    float zx, color, intensity;
  };
  struct Case {
    const char* label;
    bool motionBlur;
    int nsamples;
    double tau;
    float zx, color, intensity;  // expected at tau
  };
  // The values do not lie on a straight line, so skipping the middle key changes the result.
  const Key keys[] = {{0, 0, 1, 1}, {0.5, 1, 4, 2}, {1, 0.5f, 2, 1}};
  // At 0.25 with three samples the blend gives zx 0.5, colour 2.5 and intensity 1.5, which is 3.75
  // times the cosine 0.894, about 3.354. With two samples at 0.5 the ends alone are averaged: zx
  // 0.25, colour 1.5, intensity 1.
  const Case cases[] = {
      {"3 samples, tau 0", true, 3, 0, 0, 1, 1},
      {"3 samples, tau 0.5", true, 3, 0.5, 1, 4, 2},
      {"3 samples, tau 1", true, 3, 1, 0.5f, 2, 1},
      {"3 samples, tau 0.25: halfway between samples", true, 3, 0.25, 0.5f, 2.5f, 1.5f},
      {"2 samples, tau 0.5: halfway between the first and last key", true, 2, 0.5, 0.25f, 1.5f, 1},
      {"2 samples, tau 1", true, 2, 1, 0.5f, 2, 1},
      {"motion blur off: the frame's value", false, 3, 0.5, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaya L;
    ASSERT_TRUE(L.ok());
    L.shutter(c.motionBlur);
    std::vector<TeskPluginParameter::Key> transformKeys, colorKeys, intensityKeys;
    for (const Key& k : keys) {
      Matrix m = Matrix::identity();
      // The axis is not of unit length, so the test also depends on the light normalising the
      // blended frame.
      m.f[2] = Vector(k.zx, 0, 1);
      transformKeys.push_back({k.time, TeskParamValue::ofTransform(Transform(m, Vector(0, 0, 0)))});
      colorKeys.push_back({k.time, TeskParamValue::ofColor(Color(k.color))});
      intensityKeys.push_back({k.time, TeskParamValue::ofFloat(k.intensity)});
    }
    L.setKeys("transform", transformKeys);
    L.setKeys("color", colorKeys);
    L.setKeys("intensity", intensityKeys);
    L.set("nsamples", TeskParamValue::ofInt(c.nsamples));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.rayTime = c.tau;
    CosineBRDF brdf;
    const float cosine = 1 / std::sqrt(1 + c.zx * c.zx);
    const float expected = c.color * c.intensity * cosine;
    EXPECT_NEAR(L.light->illuminate(rc, brdf, nullptr).r, expected, 1e-5f);
    // Makes sure a shadow context was recorded before back() is used.
    ASSERT_FALSE(rc.shadows.empty());
    const Vector d = rc.shadows.back().lastShadowRay.dir;
    // With zx 0.5 the unit direction is about (0.447, 0, 0.894).
    EXPECT_NEAR(d.x, c.zx * cosine, 1e-6f) << "the shadow ray leaves towards the blended axis";
    EXPECT_NEAR(d.z, cosine, 1e-6f);
    // The pooled sampler must pick up the same ray time through setUp as illuminate does.
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->eval(rc, brdf).r, expected, 1e-5f) << "sampler path";
    L.light->releaseSampler(rc, s);
  }
}

}  // namespace
