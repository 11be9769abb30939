// The pre-pass sampler and the diffuse BRDF it lights: the BRDF's eval and
// trace against its formula, the sampler's irradiance (the light divided by
// the diffuse colour, the indirect light with include_gi), the marks it puts
// on the context while it lights and takes off after, and the 4-byte record
// it fills.
#include "platform/core/TeskContext.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskRenderer.h"
#include "shading/sss/DiffuseBRDF_roughness.h"
#include "shading/sss/SSSLightMapSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TUtils;

namespace {

// A context lit by one light from `lightDir` with `lightColor`, through the
// BRDF of the BSDF it is handed; it notes the marks the context carries then.
struct LitContext : TeskContext {
  LitContext() {
    hitFlags = hitFlagSurface;
    rayresult.normal = Vector(0, 0, 1);
  }
  Color evalLight(BSDFSampler& bsdf, LightScope) override {
    seenFlags = rayFlags;
    seenSide = sideCode;
    seenNesting = irradianceMapField;
    BRDFSampler* brdf = bsdf.sideBRDF(*this);
    if (!brdf) return Color(0.0f);
    Color a = lightColor, b = lightColor;
    const Color r = brdf->eval(*this, lightDir, a, b, 1.0f, evalFlagDiffuse);
    brdf->lightFinished(1);
    return r;
  }
  Vector lightDir{0, 0, 1};
  Color lightColor{1, 1, 1};
  unsigned seenFlags = 0;
  int seenSide = -1, seenNesting = -1;
};

// A light manager whose indirect light is `gi` times the weight and which
// weighs light samples when told to.
struct TestLightManager : TeskGlobalLightManager {
  Color evalIndirect(TeskContext& rc, const Color& weight) override {
    return (rc.rayFlags & rayFlagNoIndirect) ? Color(0.0f) : gi * weight;
  }
  bool weighsLightSamples(const TeskContext&) override { return weighs; }
  PluginBase* getPlugin() override { return nullptr; }
  Color gi{0.25f, 0.5f, 1.0f};
  bool weighs = false;
};

TEST(DiffuseBRDFRoughnessTest, EvalTraceAndSides) {
  struct Case {
    const char* label;
    float roughness;
    int weigh;
    Vector dir;
    float p;
    int flags;
    double want;  // f of the light, per unit of colour and light
  } cases[] = {
      {"cosine", 0, 0, Vector(0.6f, 0, 0.8f), 1, evalFlagDiffuse, 0.8},
      {"below the surface", 0, 0, Vector(0.6f, 0, -0.8f), 1, evalFlagDiffuse, 0},
      {"no diffuse flag", 0, 0, Vector(0, 0, 1), 1, evalFlagSpecular, 0},
      {"roughness 0.5", 0.5f, 0, Vector(0.6f, 0, 0.8f), 1, evalFlagDiffuse, std::pow(0.8, 0.5) * 1.5 * 0.5},
      {"weighed, p 2", 0, 1, Vector(0.6f, 0, 0.8f), 2, evalFlagDiffuse, 0.8 * 4 / (1.6 * 1.6 + 4)},
      {"weighed, a light-only direction", 0, 1, Vector(0, 0, 1), 1e18f, evalFlagDiffuse, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DiffuseBRDF_roughness brdf;
    brdf.color = Color(0.5f, 0.25f, 1.0f);
    brdf.roughness = c.roughness;
    brdf.weighLights = c.weigh;
    brdf.normal = Vector(0, 0, 1);
    TeskContext rc;
    Color light(2, 2, 2), orig(2, 2, 2);
    const Color r = brdf.eval(rc, c.dir, light, orig, c.p, c.flags);
    EXPECT_NEAR(r.r, 0.5 * 2 * c.want, 1e-6);
    EXPECT_NEAR(r.g, 0.25 * 2 * c.want, 1e-6);
    EXPECT_NEAR(r.b, 1.0 * 2 * c.want, 1e-6);
    EXPECT_EQ(light, Color(0.0f)) << "the light is taken whole";
    EXPECT_EQ(orig, Color(0.0f));
  }
  DiffuseBRDF_roughness brdf;
  brdf.color = Color(0.5f, 0.25f, 1.0f);
  EXPECT_EQ(brdf.getBRDF(bsdfSideBack), &brdf) << "two-sided";
  brdf.two_sided = 0;
  EXPECT_EQ(brdf.getBRDF(bsdfSideFront), &brdf);
  EXPECT_EQ(brdf.getBRDF(bsdfSideBack), nullptr);
  Color mult(2, 2, 2);
  EXPECT_EQ(brdf.getDiffuseColor(mult), Color(1, 0.5f, 2));
  EXPECT_EQ(mult, Color(0.0f));
  // traceForward: the colour times the indirect light, opaque.
  TestLightManager manager;
  TeskRenderer renderer;
  renderer.addInterface(&manager, 0);
  LitContext rc;
  rc.renderer = &renderer;
  for (int doDiffuse : {1, 0}) {
    SCOPED_TRACE(doDiffuse);
    rc.mtlresult.clear();
    brdf.traceForward(rc, doDiffuse);
    EXPECT_EQ(rc.mtlresult.color, doDiffuse ? Color(0.125f, 0.125f, 1.0f) : Color(0.0f));
    EXPECT_EQ(rc.mtlresult.transparency, Color(0.0f));
    EXPECT_EQ(rc.mtlresult.alpha, Color(1.0f));
    EXPECT_EQ(rc.mtlresult.alphaTransparency, Color(0.0f));
  }
  manager.weighs = true;
  rc.rayresult.normalFlipped = 1;
  brdf.init(rc, Color(0.3f));
  EXPECT_EQ(brdf.weighLights, 1) << "the light manager's answer";
  EXPECT_EQ(brdf.normal, Vector(0, 0, -1)) << "the hit's normals reversed";
  EXPECT_EQ(brdf.two_sided, 1);
  renderer.removeInterface(&manager);
}

TEST(SSSLightMapSamplerTest, IrradianceAndTheContextsMarks) {
  TestLightManager manager;
  TeskRenderer renderer;
  renderer.addInterface(&manager, 0);
  const Color diffuse(0.8f, 0.5f, 0.0f);
  for (int includeGI : {0, 1}) {
    SCOPED_TRACE(includeGI);
    LitContext rc;
    rc.renderer = &renderer;
    rc.lightDir = Vector(0, 0.6f, 0.8f);
    rc.lightColor = Color(2, 4, 8);
    rc.rayFlags = rayFlagGI;
    rc.sideCode = 0x10 | sssEvalModeNoSide;
    rc.irradianceMapField = 2;
    SSSLightMapSampler sampler(1, diffuse, includeGI);
    IrradianceMapSample record;
    const Color e = sampler.estimateSample(rc, &record);
    // The light's cosine-weighted colour; a black channel keeps the light undivided (here none reaches it).
    const Color gi = includeGI ? manager.gi : Color(0.0f);
    EXPECT_NEAR(e.r, 2 * 0.8f + gi.r, 1e-5f);
    EXPECT_NEAR(e.g, 4 * 0.8f + gi.g, 1e-5f);
    EXPECT_NEAR(e.b, 0.0f, 1e-6f);
    const unsigned want = rayFlagGI | sssSampleRayFlags | (includeGI ? 0u : unsigned(rayFlagNoIndirect));
    EXPECT_EQ(rc.seenFlags, want);
    EXPECT_EQ(rc.seenSide, 0x10 | sssEvalModeMapSample) << "the mode bits only";
    EXPECT_EQ(rc.seenNesting, 3);
    EXPECT_EQ(rc.rayFlags, unsigned(rayFlagGI)) << "put back";
    EXPECT_EQ(rc.sideCode, 0x10 | sssEvalModeNoSide);
    EXPECT_EQ(rc.irradianceMapField, 2);
    const Color packed = unpackSharedExponent(record.rgbe);
    EXPECT_NEAR(packed.r, e.r, e.r / 64);
    EXPECT_NEAR(packed.g, e.g, e.g / 64);
  }
  // Not enabled: black, nothing lit, a zero record.
  LitContext rc;
  rc.renderer = &renderer;
  SSSLightMapSampler off(0, diffuse, 1);
  IrradianceMapSample record;
  record.rgbe[3] = 200;
  EXPECT_EQ(off.estimateSample(rc, &record), Color(0.0f));
  EXPECT_EQ(rc.seenNesting, -1);
  EXPECT_EQ(record.rgbe[3], 0);
  Color result(1.0f);
  IrradianceSampleRecord glossy;
  EXPECT_EQ(off.estimate(result, rc, glossy), Color(0.0f)) << "no glossy estimate";
  renderer.removeInterface(&manager);
}

TEST(SSSLightMapSamplerTest, RecordsRoundTripWithinASixtyFourthOfTheLargest) {
  const Color cases[] = {{1, 0.5f, 0.25f},     {0.126f, 0.0009f, 0.063f}, {3e4f, 7, 0.001f},
                         {1e-30f, 5e-31f, 0},  {0.9999f, 1.0001f, 1},      {5e-33f, 1e-33f, 9e-33f}};
  for (const Color& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    LitContext rc;
    rc.lightColor = c;  // a white surface lit head-on: the irradiance is the light
    SSSLightMapSampler sampler(1, Color(1.0f), 0);
    IrradianceMapSample record;
    sampler.estimateSample(rc, &record);
    const float largest = std::max({c.r, c.g, c.b});
    if (largest < 1e-32f) {
      for (uint8_t b : record.rgbe) EXPECT_EQ(b, 0);
      continue;
    }
    const Color back = unpackSharedExponent(record.rgbe);
    const float want[3] = {c.r, c.g, c.b}, got[3] = {back.r, back.g, back.b};
    for (int k = 0; k < 3; k++) {
      EXPECT_LE(got[k], want[k]) << k << ": truncated toward zero";
      EXPECT_GE(got[k], want[k] - largest / 64) << k;
    }
  }
}

}  // namespace
