// Phong, Blinn and Ward BSDFs: worked lobe values, light-sample weighting,
// child rays, the depth limit, the distance fade and the glossy map road.
#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/brdflib/PhongBSDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace TUtils {
namespace {

struct RecordingWriter : RenderChannelWriter {
  void writeChannel(int channel, const Color& c) override { colors[channel] = c; }
  void writeChannelFloat(int channel, float v) override { floats[channel] = v; }
  std::map<int, Color> colors;
  std::map<int, float> floats;
};

void expectColor(const Color& c, const Color& e, float tol = 1e-5f) {
  EXPECT_NEAR(c.r, e.r, tol);
  EXPECT_NEAR(c.g, e.g, tol);
  EXPECT_NEAR(c.b, e.b, tol);
}

// A head-on view of the test context's hit (normal +z).
template <class T>
void fillGlossy(T& b, ShadingTestContext& rc, float param) {
  b.normal = b.gnormal = Vector(0, 0, 1);
  b.filterColor = Color(0.8f, 0.6f, 0.4f);
  b.transmissionColor = Color(0.5f);
  b.exitColor = Color(0.25f);
  b.hilightParam = b.samplingParam = param;
  b.subdivs = 4;
  b.traceOn = 1;
  b.maxDepth = 3;
  Vector u, v, w;
  computeAnisotropyFrame(rc, b.normal, 0, 0, nullptr, Vector(1, 0, 0), u, v, w);
  b.setLobeFrame(u, v, w);
}

void fillPhong(PhongBSDF& p, const Vector& D, float exponent) {
  p.normal = p.gnormal = Vector(0, 0, 1);
  p.filterColor = Color(0.8f, 0.6f, 0.4f);
  p.transmissionColor = Color(0.5f);
  p.exitColor = Color(0.25f);
  p.hilightExponent = p.samplingExponent = exponent;
  p.subdivs = 4;
  p.traceMode = 1;
  p.maxDepth = 3;
  p.reflectDir = D - Vector(0, 0, 2 * D.z);
}

TEST(GlossyBSDF, GlossinessToExponent) {
  BlinnBSDF blinn;
  WardBSDF ward;
  struct {
    float g, phong, ward;
  } cases[] = {{0.99995f, -1, 2.5e-9f}, {0.5f, 10.3137085f, 0.25f}, {0, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_NEAR(PhongBSDF::glossinessToExponent(c.g), c.phong, 1e-4f) << c.g;
    EXPECT_NEAR(blinn.glossinessToExponent(c.g), c.phong, 1e-4f) << c.g;
    EXPECT_NEAR(ward.glossinessToExponent(c.g), c.ward, 1e-3f * c.ward) << c.g;
  }
}

// A light along Phong's axis with exponent 10 has h = 11; eval answers
// filter x light x 0.5 h, weighted by the power heuristic p^2 / (h^2 + p^2).
TEST(GlossyBSDF, PhongHighlightAndPowerHeuristic) {
  ShadingTestContext rc;
  const Vector D = normalize(Vector(0.6f, 0, -0.8f));
  rc.lookAlong(D);
  PhongBSDF p;
  fillPhong(p, D, 10);
  struct {
    float probLight, weight;
  } cases[] = {{1e18f, 5.5f}, {INFINITY, 5.5f}, {11, 2.75f}, {0, 0}};
  for (const auto& c : cases) {
    Color light(1.0f), orig(1.0f);
    const Color r = p.eval(rc, p.reflectDir, light, orig, c.probLight, evalFlagSpecular);
    expectColor(r, p.filterColor * c.weight, 1e-4f);
    expectColor(light, Color(0.5f));  // subdivs > 0: what passes below is the transmission
    expectColor(orig, Color(0.5f));
  }
}

// No highlight without the specular flag, with the no-reflection switch, a
// negative exponent or rayFlagNoSpecular; the light colours still pass through
// the transmission, and only when the BSDF traces (subdivs > 0).
TEST(GlossyBSDF, EvalBlackCasesStillFilterTheLight) {
  const Vector D(0, 0, -1), L(0, 0, 1);
  struct Case {
    const char* name;
    int flags, noReflection;
    float exponent;
    unsigned rayFlags;
    int subdivs;
    float passed;
  } cases[] = {{"diffuse flag only", evalFlagDiffuse, 0, 10, 0, 4, 0.5f},
               {"no reflection", evalFlagSpecular, 1, 10, 0, 4, 0.5f},
               {"negative exponent", evalFlagSpecular, 0, -1, 0, 4, 0.5f},
               {"ray without specular light", evalFlagSpecular, 0, 10, rayFlagNoSpecular, 0, 1.0f}};
  for (const Case& c : cases) {
    ShadingTestContext rc;
    rc.lookAlong(D);
    rc.rayFlags = c.rayFlags;
    PhongBSDF p;
    fillPhong(p, D, c.exponent);
    p.noReflection = c.noReflection;
    p.subdivs = c.subdivs;
    BlinnBSDF b;
    fillGlossy(b, rc, c.exponent);
    b.noReflection = c.noReflection;
    b.subdivs = c.subdivs;
    BRDFSampler* brdfs[] = {&p, &b};
    for (BRDFSampler* brdf : brdfs) {
      Color light(1.0f), orig(1.0f);
      expectColor(brdf->eval(rc, L, light, orig, 1e18f, c.flags), Color(0.0f));
      expectColor(light, Color(c.passed));
      expectColor(orig, Color(c.passed));
    }
  }
}

// A light threshold of 0.2 halves the highlight of a light at cosine 0.1 to
// the normal, for every lobe.
TEST(GlossyBSDF, LightThresholdFadesLowLights) {
  const Vector L = normalize(Vector(std::sqrt(1 - 0.01f), 0, 0.1f));
  const Vector D = Vector(L.x, L.y, -L.z);  // L is the mirror direction of D
  ShadingTestContext rc;
  rc.lookAlong(D);
  PhongBSDF phong;
  fillPhong(phong, D, 10);
  BlinnBSDF blinn;
  fillGlossy(blinn, rc, 10);
  WardBSDF ward;
  fillGlossy(ward, rc, 0.1f);
  auto highlight = [&](BRDFSampler& b) {
    Color light(1.0f), orig(1.0f);
    return b.eval(rc, L, light, orig, 1e18f, evalFlagSpecular).r;
  };
  struct {
    const char* name;
    BRDFSampler* brdf;
    float* threshold;
  } cases[] = {{"phong", &phong, &phong.lightThreshold},
               {"blinn", &blinn, &blinn.lightThreshold},
               {"ward", &ward, &ward.lightThreshold}};
  for (const auto& c : cases) {
    *c.threshold = 0;
    const float full = highlight(*c.brdf);
    ASSERT_GT(full, 0) << c.name;
    *c.threshold = 0.2f;
    EXPECT_NEAR(highlight(*c.brdf) / full, 0.5f, 1e-4f) << c.name;
    *c.threshold = 0.05f;  // above the threshold nothing changes
    EXPECT_NEAR(highlight(*c.brdf) / full, 1.0f, 1e-5f) << c.name;
  }
}

TEST(GlossyBSDF, WardParameterZeroIsAMirror) {
  ShadingTestContext rc;
  WardBSDF ward;
  fillGlossy(ward, rc, 0);
  const Vector D = normalize(Vector(0.3f, 0.1f, -0.9f));
  EXPECT_EQ(ward.lobeProbability(Vector(0, 0, 1), D), 1e18f);
  EXPECT_EQ(ward.lobeProbability(normalize(Vector(1, 1, 1)), D), 1e18f);
  float prob = 0, weight = 1;
  const Vector R = ward.sampleDirection(0.3f, 0.7f, D, prob, weight);
  EXPECT_EQ(prob, 1e18f);
  EXPECT_EQ(weight, 1);
  EXPECT_NEAR(R.x, D.x, 1e-6f);
  EXPECT_NEAR(R.z, -D.z, 1e-6f);
  EXPECT_EQ(ward.evalLobe(R, D), 0);  // no highlight from a mirror
}

// A wide Blinn lobe seen head-on: u = 0.01 draws a half vector 84 degrees off
// the normal, whose reflection points below the surface.
TEST(GlossyBSDF, BlinnSampleBelowTheSurface) {
  struct Case {
    const char* name;
    int reflectBelow;
    float threshold;
    float weight;
  } cases[] = {{"plain", 0, 0, 0}, {"reflect below", 1, 0, 1}, {"light threshold", 0, 0.2f, 1}};
  for (const Case& c : cases) {
    ShadingTestContext rc;
    rc.lookAlong(Vector(0, 0, -1));
    BlinnBSDF b;
    fillGlossy(b, rc, 1);
    b.reflectBelow = c.reflectBelow;
    b.lightThreshold = c.threshold;
    int sid = 0;
    TeskContext* child = b.getNewContext(rc, sid, 0);
    ASSERT_NE(child, nullptr) << c.name;
    const Vector before = child->rayDir;
    EXPECT_EQ(b.setupContext(rc, *child, 0.01f, 0), c.weight) << c.name;
    if (c.weight == 0) {
      EXPECT_EQ(child->rayDir, before) << c.name;
      continue;
    }
    EXPECT_GE(child->rayDir.z, 0) << c.name;
    if (c.reflectBelow) {
      EXPECT_NEAR(child->rayDir.length(), 1, 1e-5f);
      EXPECT_NEAR(child->sampleProbability, b.lobeProbability(child->rayDir, rc.rayDir), 1e-6f);
    }
  }
}

// When children are made, and with which kind, flags, normal and range.
TEST(GlossyBSDF, ChildContexts) {
  constexpr unsigned glossy = rayFlagSeesEnvironment | rayFlagGlossy | rayFlagReflection;
  struct Case {
    const char* name;
    int pass, trace, noReflection, subdivs;
    float cutoff;
    int giMode, giDepth, reflectGI;
    bool made;
    unsigned flags;
  } cases[] = {
      {"plain", 0, 1, 0, 4, 0, 0, 0, 0, true, glossy},
      {"pass 2", 2, 1, 0, 4, 0, 0, 0, 0, false, 0},
      {"trace off", 0, 0, 0, 4, 0, 0, 0, 0, false, 0},
      {"trace 2 is not 1", 0, 2, 0, 4, 0, 0, 0, 0, false, 0},
      {"no reflection", 0, 1, 1, 4, 0, 0, 0, 0, false, 0},
      {"no subdivs", 0, 1, 0, 0, 0, 0, 0, 0, false, 0},
      {"cutoff at the contribution", 0, 1, 0, 4, 0.6f, 0, 0, 0, false, 0},
      {"cutoff below the contribution", 0, 1, 0, 4, 0.59f, 0, 0, 0, true, glossy},
      {"gi mode 1 on a camera path", 0, 1, 0, 4, 0, 1, 0, 0, true, glossy | rayFlagNoSpecular},
      {"gi mode 1 on a gi path", 0, 1, 0, 4, 0, 1, 1, 0, true, glossy | rayFlagNoSpecular | rayFlagGI},
      {"gi mode 2", 0, 1, 0, 4, 0, 2, 0, 1, true, glossy | rayFlagGI},
  };
  for (const Case& c : cases) {
    ShadingTestContext rc;
    const Vector D = normalize(Vector(0.6f, 0, -0.8f));
    rc.lookAlong(D);
    rc.giDepth = c.giDepth;
    ShadingOptions options;
    options.reflectGI = c.reflectGI;
    rc.options = &options;
    PhongBSDF p;
    fillPhong(p, D, 10);
    BlinnBSDF b;
    fillGlossy(b, rc, 10);
    p.traceMode = b.traceOn = c.trace;
    p.noReflection = b.noReflection = c.noReflection;
    p.subdivs = b.subdivs = c.subdivs;
    p.cutoff = b.cutoff = c.cutoff;
    p.giFlagsMode = b.giFlagsMode = c.giMode;
    p.streamId = b.streamId = 77;
    p.distanceLimit = b.distanceLimit = 1;
    p.maxDistance = b.maxDistance = 50;
    struct {
      BRDFSampler* brdf;
      int kind;
      Vector normal;
    } lobes[] = {{&p, rayKindGlossyMap, p.reflectDir}, {&b, rayKindGlossy, b.normal}};
    for (const auto& l : lobes) {
      int sid = 0;
      TeskContext* child = l.brdf->getNewContext(rc, sid, c.pass);
      ASSERT_EQ(child != nullptr, c.made) << c.name << " kind " << l.kind;
      if (!child) continue;
      auto& tc = static_cast<ShadingTestContext&>(*child);
      EXPECT_EQ(tc.rayType, l.kind) << c.name;
      EXPECT_EQ(tc.rayFlags, c.flags) << c.name << " kind " << l.kind;
      EXPECT_EQ(tc.spawnNormal, l.normal) << c.name;
      expectColor(tc.spawnFilter, p.filterColor);
      EXPECT_EQ(sid, 77);
      EXPECT_EQ(tc.rayMin, 0);
      EXPECT_EQ(tc.rayMax, 50);
    }
    if (c.made) {
      EXPECT_EQ(p.lastChild, &rc.children[0]);
      EXPECT_NEAR(p.elevationLimit, 0, 1e-6f);  // min(|D.Ng| = 0.8, threshold 0)
    } else {
      EXPECT_EQ(p.lastChild, nullptr);
    }
  }
}

// Blinn and Ward children of alpha mode 2 inherit rayFlagAllChannels.
TEST(GlossyBSDF, AlphaModeTwoPassesRayFlagBitZero) {
  ShadingTestContext rc;
  rc.rayFlags = rayFlagAllChannels;
  BlinnBSDF b;
  fillGlossy(b, rc, 10);
  b.alphaMode = 2;
  int sid = 0;
  TeskContext* child = b.getNewContext(rc, sid, 0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->rayFlags, rayFlagSeesEnvironment | rayFlagGlossy | rayFlagReflection | rayFlagAllChannels);
  // The alpha of mode 2 is the colour handed in, except on GI paths or rays
  // off the camera path.
  EXPECT_EQ(b.getAlphaContribution(rc, Color(0.3f)).r, 0.3f);
  rc.giDepth = 1;
  EXPECT_EQ(b.getAlphaContribution(rc, Color(0.3f)).r, 0.5f);
  rc.giDepth = 0;
  rc.rayFlags = rayFlagGI;
  EXPECT_EQ(b.getAlphaContribution(rc, Color(0.3f)).r, 0.5f);
}

// Mirror sampling (negative exponent): the mirror direction with probability
// 1e18 and the distance limit as the ray's range.
TEST(GlossyBSDF, NegativeSamplingExponentTracesTheMirrorDirection) {
  ShadingTestContext rc;
  const Vector D = normalize(Vector(0.6f, 0, -0.8f));
  rc.lookAlong(D);
  PhongBSDF p;
  fillPhong(p, D, -1);
  BlinnBSDF b;
  fillGlossy(b, rc, -1);
  p.distanceLimit = b.distanceLimit = 1;
  p.maxDistance = b.maxDistance = 20;
  BRDFSampler* brdfs[] = {&p, &b};
  for (BRDFSampler* brdf : brdfs) {
    int sid = 0;
    TeskContext* child = brdf->getNewContext(rc, sid, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(brdf->setupContext(rc, *child, 0.3f, 0), 1);
    EXPECT_NEAR(child->rayDir.x, 0.6f, 1e-6f);
    EXPECT_NEAR(child->rayDir.z, 0.8f, 1e-6f);
    EXPECT_EQ(child->sampleProbability, 1e18f);
    EXPECT_EQ(child->rayMax, 20);
    EXPECT_EQ(brdf->getSubdivs(rc), 0);  // nothing for the core to sample
  }
}

// Glossy Phong rays with a distance limit end between (1 - falloff) and 1
// times the maximum distance; directions never leave below the surface.
TEST(GlossyBSDF, PhongGlossyRaysStayAboveAndWithinRange) {
  ShadingTestContext rc;
  const Vector D = normalize(Vector(0.95f, 0, -0.3f));
  rc.lookAlong(D);
  PhongBSDF p;
  fillPhong(p, D, 2);
  p.distanceLimit = 1;
  p.maxDistance = 10;
  p.falloff = 0.2f;
  int sid = 0;
  TeskContext* child = p.getNewContext(rc, sid, 0);
  ASSERT_NE(child, nullptr);
  for (int i = 0; i < 200; i++) {
    ASSERT_EQ(p.setupContext(rc, *child, (i + 0.5f) / 200, 0), 1);
    EXPECT_GE(child->rayDir.z, 0);
    EXPECT_GE(child->rayMax, 8 - 1e-5);
    EXPECT_LE(child->rayMax, 10);
  }
}

// The distance fade of a mirror-like lobe: limit 100, fall-off 0.2, a child
// hit at 90 gives k = 0.5; at 80 or beyond the limit's zone nothing changes,
// nor does a glossy lobe fade.
TEST(GlossyBSDF, DistanceFadeTowardsTheEnvironment) {
  struct Case {
    const char* name;
    float exponent;
    double hitDistance;
    int hitFlags;
    Color expected;
  } cases[] = {{"inside the zone", -1, 90, hitFlagSurface, Color(0.5f, 0, 0.5f)},
               {"volume hit", 0, 90, hitFlagOther, Color(0.5f, 0, 0.5f)},
               {"before the zone", -1, 80, hitFlagSurface, Color(1, 0, 0)},
               {"no hit", -1, 90, 0, Color(1, 0, 0)},
               {"glossy", 10, 90, hitFlagSurface, Color(1, 0, 0)}};
  for (const Case& c : cases) {
    ShadingTestContext rc;
    rc.environment = Color(0, 0, 1);
    PhongBSDF p;
    fillPhong(p, rc.rayDir, c.exponent);
    BlinnBSDF b;
    fillGlossy(b, rc, c.exponent);
    p.distanceLimit = b.distanceLimit = 1;
    p.maxDistance = b.maxDistance = 100;
    p.falloff = b.falloff = 0.2f;
    BRDFSampler* brdfs[] = {&p, &b};
    for (BRDFSampler* brdf : brdfs) {
      int sid = 0;
      TeskContext* child = brdf->getNewContext(rc, sid, 0);
      ASSERT_NE(child, nullptr);
      child->hitFlags = c.hitFlags;
      child->rayresult.distance = c.hitDistance;
      expectColor(brdf->filterTracedColor(rc, Color(1, 0, 0)), c.expected);
    }
  }
}

// A fresh use of a pooled element forgets the previous use's child, so the
// fade never reads a released context.
TEST(GlossyBSDF, RefusedChildLeavesNoStaleChild) {
  ShadingTestContext rc;
  PoolElement<PhongBSDF> p;
  fillPhong(p, rc.rayDir, -1);
  p.distanceLimit = 1;
  p.maxDistance = 100;
  p.falloff = 0.2f;
  int sid = 0;
  ASSERT_NE(p.getNewContext(rc, sid, 0), nullptr);
  rc.refuseChildren = true;
  EXPECT_EQ(p.getNewContext(rc, sid, 0), nullptr);
  EXPECT_EQ(p.lastChild, nullptr);
  expectColor(p.filterTracedColor(rc, Color(1, 0, 0)), Color(1, 0, 0));
}

// At the depth limit the exit colour is shaded and no glossiness channels
// are written; below it the core traces and channels 135 and 136 receive
// the sampling and the highlight exponent.
TEST(GlossyBSDF, DepthLimitAndGlossinessChannels) {
  const RenderChannelsInfo saved = reflectChannels;
  reflectChannels = {10, 11, 12};
  struct Case {
    int depth;
    bool atLimit;
  } cases[] = {{3, true}, {4, true}, {2, false}};
  for (const Case& c : cases) {
    ShadingTestContext rc;
    RecordingWriter writer;
    rc.channels = &writer;
    rc.rayDepth = c.depth;
    BlinnBSDF b;
    fillGlossy(b, rc, 10);
    b.hilightParam = 20;
    b.traceForward(rc, 1);
    if (c.atLimit) {
      EXPECT_EQ(rc.coreTraced, 0);
      expectColor(rc.mtlresult.color, Color(0.2f, 0.15f, 0.1f));
      expectColor(rc.mtlresult.transparency, Color(0.5f));
      expectColor(rc.mtlresult.alpha, Color(0.5f));
      expectColor(writer.colors[10], rc.mtlresult.color);
      expectColor(writer.colors[11], b.filterColor);
      expectColor(writer.colors[12], b.exitColor);
      EXPECT_EQ(writer.floats.count(channelReflectGlossiness), 0u);
      EXPECT_EQ(writer.floats.count(channelReflectHilightGlossiness), 0u);
    } else {
      EXPECT_EQ(rc.coreTraced, 1);
      EXPECT_TRUE(writer.colors.empty());
      EXPECT_EQ(writer.floats[channelReflectGlossiness], 10);
      EXPECT_EQ(writer.floats[channelReflectHilightGlossiness], 20);
    }
    PhongBSDF p;
    fillPhong(p, rc.rayDir, 10);
    ShadingTestContext rc2;
    rc2.rayDepth = c.depth;
    p.traceForward(rc2, 1);
    EXPECT_EQ(rc2.coreTraced, c.atLimit ? 0 : 1);
  }
  reflectChannels = saved;
}

// A map that asks the integrator for one fresh estimate at every point.
struct EstimatingMap : GlossyInterpolationMap {
  Color interpolate(TeskContext& rc, IrradianceSampler& sampler, float exponent, const Color& filter) override {
    calls++;
    lastExponent = exponent;
    IrradianceSampleRecord record;
    Color result;
    sampler.estimate(result, rc, record);
    return result;
  }
  int calls = 0;
  float lastExponent = 0;
};

// Through the map, each lobe's children trace the environment (0.5): the
// colour is 0.5 x filter (times the Ward samples' weights, the lobe over
// its density, just below 1 for this narrow lobe, never above); the
// channels receive result, filter and the traced colour.
TEST(GlossyBSDF, ShadingThroughTheGlossyMap) {
  const RenderChannelsInfo saved = reflectChannels;
  reflectChannels = {10, 11, 12};
  ShadingTestContext rc;
  rc.environment = Color(0.5f);
  PhongBSDF phong;
  fillPhong(phong, rc.rayDir, 100);
  BlinnBSDF blinn;
  fillGlossy(blinn, rc, 100);
  WardBSDF ward;
  fillGlossy(ward, rc, 0.01f);
  struct {
    BRDFSampler* brdf;
    GlossyInterpolationMap** map;
    float weighed;  // the least share of the colour the samples' weights leave
  } cases[] = {{&phong, &phong.glossyMap, 1}, {&blinn, &blinn.glossyMap, 1}, {&ward, &ward.glossyMap, 0.97f}};
  for (const auto& c : cases) {
    EstimatingMap map;
    *c.map = &map;
    RecordingWriter writer;
    rc.channels = &writer;
    rc.children.clear();
    rc.coreTraced = 0;
    c.brdf->traceForward(rc, 0);
    EXPECT_EQ(map.calls, 1);
    EXPECT_EQ(rc.coreTraced, 0);
    EXPECT_EQ(rc.children.size(), 1u);
    EXPECT_EQ(rc.children.empty() ? 0 : rc.children[0].traced, 4);  // the subdivs
    const Color full(0.4f, 0.3f, 0.2f);
    if (c.weighed == 1) {
      expectColor(rc.mtlresult.color, full, 1e-4f);
      expectColor(writer.colors[12], Color(0.5f), 1e-4f);
    } else {
      const float k = rc.mtlresult.color.r / full.r;
      EXPECT_LE(k, 1 + 1e-5f);
      EXPECT_GE(k, c.weighed);
      expectColor(rc.mtlresult.color, full * k, 1e-4f);
      expectColor(writer.colors[12], Color(0.5f * k), 1e-4f);
    }
    expectColor(rc.mtlresult.transparency, Color(0.5f));
    expectColor(writer.colors[10], rc.mtlresult.color);
  }
  reflectChannels = saved;
}

TEST(GlossyBSDF, LightMultAndDiffuseColourPassTheTransmission) {
  PhongBSDF p;
  fillPhong(p, Vector(0, 0, -1), 10);
  BlinnBSDF b;
  ShadingTestContext rc;
  fillGlossy(b, rc, 10);
  BRDFSampler* brdfs[] = {&p, &b};
  for (BRDFSampler* brdf : brdfs) {
    Color m(1.0f);
    expectColor(brdf->getLightMult(m), Color(0.8f, 0.6f, 0.4f));
    expectColor(m, Color(0.5f));
    m = Color(1.0f);
    expectColor(brdf->getDiffuseColor(m), Color(0.0f));
    expectColor(m, Color(0.5f));
  }
  p.subdivs = 0;
  p.noReflection = 1;
  Color m(1.0f);
  expectColor(p.getLightMult(m), Color(0.0f));
  expectColor(m, Color(1.0f));
}

}  // namespace
}  // namespace TUtils
