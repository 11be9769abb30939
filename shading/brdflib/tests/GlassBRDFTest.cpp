#include "shading/brdflib/GlossyGlassBRDF.h"

#include "platform/core/TeskVolume.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/Refraction.h"
#include "shading/brdflib/Spectral.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <numbers>

using namespace TUtils;

namespace {


// A unit direction at theta degrees to the normal +z in the xz plane:
// towards the surface from the front when entering, from below otherwise.
Vector incoming(double thetaDeg, bool entering) {
  const double t = thetaDeg * std::numbers::pi / 180;
  const float s = float(std::sin(t)), c = float(std::cos(t));
  return entering ? Vector(s, 0, -c) : Vector(s, 0, c);
}

void expectNear(const Vector& a, const Vector& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void expectNear(const Color& a, const Color& b, double tol) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
}

struct IorVolume : TeskVolume {
  explicit IorVolume(float n) : n(n) {}
  float getIOR(const TeskContext&) override { return n; }
  float n;
};

struct RecordingWriter : RenderChannelWriter {
  void writeChannel(int channel, const Color& c) override { colors[channel] = c; }
  void writeChannelFloat(int channel, float v) override { floats[channel] = v; }
  std::map<int, Color> colors;
  std::map<int, float> floats;
};

// Clear glass of ior 1.5 that traces, seen from the front at 30 degrees.
class GlassBRDFTest : public testing::Test {
protected:
  void SetUp() override {
    glass.refractionColor = Color(1, 1, 1);
    glass.transparency = Color(0.0f);
    glass.firstExitColor = Color(0.0f);
    glass.secondExitColor = Color(0.0f);
    glass.ior = 1.5f;
    glass.cutoff = 0.001f;
    glass.refractionAsTransparency = 0;
    glass.alphaMode = 0;
    glass.childSampleProbability = 1;
    glass.backSide = 0;
    glass.traceSwitch = 1;
    glass.secondExitSwitch = 0;
    glass.totalInternalReflection = 0;
    glass.volume = nullptr;
    glass.maxDepth = 10;
    glass.refractionChannels = 0;
    glass.subdivs = 8;
    glass.exponent = -1;
    glass.dispersion = 0;
    glass.abbe = 30;
    glass.glossyMap = nullptr;
    rc.lookAlong(incoming(30, true));
  }

  ShadingTestContext& newChild(int pass = 0) {
    int streamId = 0;
    TeskContext* child = glass.getNewContext(rc, streamId, pass);
    EXPECT_NE(child, nullptr);
    return *static_cast<ShadingTestContext*>(child);
  }

  PoolElement<GlossyGlassBRDF> glass;
  ShadingTestContext rc;
};

}  // namespace

TEST(GlassColor, ColorIsBlack) {
  struct Case {
    Color c;
    bool black;
  };
  const Case cases[] = {{Color(0.0f), true},         {Color(1e-13f, 0, 0), true}, {Color(1e-12f, 0, 0), false},
                        {Color(0, 0, 1e-12f), false}, {Color(0, 0.5f, 0), false}};
  for (const Case& c : cases) EXPECT_EQ(colorIsBlack(c.c), c.black) << c.c.r << " " << c.c.g << " " << c.c.b;
}

// Leaving the glass past the critical angle (41.8 degrees) the child is a
// reflection along the mirror direction, and nothing is integrated.
TEST_F(GlassBRDFTest, TotalInternalReflectionPastCriticalAngle) {
  rc.lookAlong(incoming(60, false));
  ShadingTestContext& child = newChild();
  EXPECT_EQ(glass.totalInternalReflection, 1);
  EXPECT_EQ(child.rayFlags, rayFlagSeesEnvironment | rayFlagReflection);
  const Vector mirror(rc.rayDir.x, rc.rayDir.y, -rc.rayDir.z);
  expectNear(glass.refractDir, mirror, 1e-6);
  expectNear(child.spawnNormal, mirror, 1e-6);
  EXPECT_EQ(glass.getSubdivs(rc), 0);
  EXPECT_EQ(glass.setupContext(rc, child, 0.3f, 0), 1);
  expectNear(child.rayDir, mirror, 1e-6);

  rc.lookAlong(incoming(30, false));
  ShadingTestContext& through = newChild();
  EXPECT_EQ(glass.totalInternalReflection, 0);
  EXPECT_EQ(through.rayFlags, rayFlagSeesEnvironment | rayFlagRefraction);
  EXPECT_GT(glass.refractDir.z, 0);
}

// Refraction gives up at ray depth 150, whatever the BSDF's own limit.
TEST_F(GlassBRDFTest, NoRefractedRayFromDepth150) {
  glass.maxDepth = 1000;
  for (int depth : {0, 149, 150, 151, 400}) {
    rc.rayDepth = depth;
    int streamId = 0;
    EXPECT_EQ(glass.getNewContext(rc, streamId, 0) != nullptr, depth < 150) << depth;
  }
}

TEST_F(GlassBRDFTest, NoChildWhenRefractionIsOff) {
  ShadingOptions options;
  rc.options = &options;
  struct Case {
    const char* what;
    int pass;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"pass 2", 2, [] {}},
      {"trace switch clear", 0, [&] { glass.traceSwitch = 0; }},
      {"weight below cutoff", 0, [&] { rc.pathMultiplier = Color(0.0009f); }},
      {"GI ray, refractions off for GI", 0, [&] { rc.rayFlags = rayFlagGI; options.refractGI = 0; }},
      {"reflections and refractions off", 0, [&] { options.reflectionRefraction = 0; }},
  };
  for (const Case& c : cases) {
    SetUp();
    options = ShadingOptions();
    rc.pathMultiplier = Color(1.0f);
    rc.rayFlags = 0;
    int streamId = 0;
    ASSERT_NE(glass.getNewContext(rc, streamId, 0), nullptr) << c.what;
    c.set();
    EXPECT_EQ(glass.getNewContext(rc, streamId, c.pass), nullptr) << c.what;
  }
}

// A ray that already carries a wavelength is refracted with that
// wavelength's ior and keeps its colour.
TEST_F(GlassBRDFTest, DispersionKeepsTheRaysWavelength) {
  glass.dispersion = 1;
  rc.wavelength = 0.5f;
  EXPECT_EQ(glass.getTraceKind(rc), 1);
  ShadingTestContext& child = newChild();
  EXPECT_EQ(child.rayType, rayKindReflection);
  ASSERT_EQ(glass.setupContext(rc, child, 0.5f, 0), 1);
  EXPECT_EQ(child.wavelength, 0.5f);  // the spawner's, which the child carries: nothing new
  expectNear(child.colorMultiplier, Color(1.0f), 0);
  Vector expected, dx, dy;
  int tir = 0;
  getRefractDirDerivs(rc.rayDir, rc.rayresult.normal, getDispersionIOR(0.5f, 1.5f, 30), expected, tir, Vector(),
                      Vector(), dx, dy);
  expectNear(child.rayDir, expected, 1e-5);
}

// A white ray draws a wavelength in 0.385..0.71 µm per child, bends by that
// wavelength's ior and takes its colour; averaged over the wavelengths the
// colours give back the refraction colour.
TEST_F(GlassBRDFTest, DispersionDrawsWavelengths) {
  glass.dispersion = 1;
  glass.refractionColor = Color(1, 0.8f, 0.5f);
  EXPECT_EQ(glass.getTraceKind(rc), 2);
  ShadingTestContext& child = newChild();
  EXPECT_EQ(child.rayType, rayKindGlossy);
  const double sinI = std::sin(30 * std::numbers::pi / 180);
  float lo = 1, hi = 0, iorLo = 10, iorHi = 0;
  Color sum;
  const int n = 40000;
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(glass.setupContext(rc, child, (i + 0.5f) / n, 0), 1);
    const float lambda = child.wavelength;
    ASSERT_GE(lambda, 0.385f);
    ASSERT_LE(lambda, 0.71f);
    const double iorSeen = sinI / std::hypot(child.rayDir.x, child.rayDir.y);
    ASSERT_NEAR(iorSeen, getDispersionIOR(lambda, 1.5f, 30), 1e-4) << lambda;
    lo = std::min(lo, lambda);
    hi = std::max(hi, lambda);
    iorLo = std::min(iorLo, float(iorSeen));
    iorHi = std::max(iorHi, float(iorSeen));
    sum += child.colorMultiplier;
  }
  EXPECT_LT(lo, 0.386f);
  EXPECT_GT(hi, 0.709f);
  EXPECT_NEAR(iorLo, getDispersionIOR(0.71f, 1.5f, 30), 1e-4);
  EXPECT_NEAR(iorHi, getDispersionIOR(0.385f, 1.5f, 30), 1e-4);
  EXPECT_GT(iorHi - iorLo, 0.01f);
  expectNear(sum * (1.0f / n), glass.refractionColor, 0.02);
}

// Through traceForward and the integrator: white light through dispersive
// glass comes out in the refraction colour, and the exponent goes to the
// refraction glossiness channel.
TEST_F(GlassBRDFTest, DispersiveGlassShadesTheRefractionColour) {
  glass.dispersion = 1;
  glass.subdivs = 20000;
  glass.refractionColor = Color(0.9f, 0.6f, 0.3f);
  RecordingWriter writer;
  rc.channels = &writer;
  glass.traceForward(rc, 0);
  EXPECT_EQ(rc.spawned, 1);
  EXPECT_EQ(rc.released, 1);
  EXPECT_EQ(rc.coreTraced, 0);
  expectNear(rc.mtlresult.color, glass.refractionColor, 0.03);
  expectNear(rc.mtlresult.transparency, Color(0.0f), 0);
  EXPECT_EQ(writer.floats[channelRefractGlossiness], -1.0f);
}

// The ior across the surface from the volume stack: entering, the current
// volume's over the one the ray travels in; leaving, over the enclosing one,
// or 1 when the ray is not inside this surface's volume at all.
TEST_F(GlassBRDFTest, RelativeIORFromTheVolumeStack) {
  IorVolume glassVolume(1.5f), water(1.33f);
  struct Case {
    const char* what;
    TeskVolume* current;
    TeskVolume* travelsIn;
    std::vector<TeskVolume*> stack;
    bool leaving, flipped;
    float expected;
  };
  const Case cases[] = {
      {"no current volume: the material's", nullptr, &water, {&water}, false, false, 1.7f},
      {"entering from nothing", &glassVolume, nullptr, {}, false, false, 1.5f},
      {"entering from water", &glassVolume, &water, {&water}, false, false, 1.5f / 1.33f},
      {"leaving into nothing", &glassVolume, &glassVolume, {&glassVolume}, true, false, 1.5f},
      {"leaving into water", &glassVolume, &glassVolume, {&water, &glassVolume}, true, false, 1.5f / 1.33f},
      {"leaving, inside another volume", &glassVolume, &water, {&glassVolume, &water}, true, false, 1.0f},
      {"flipped normal: against Ng leaves", &glassVolume, &water, {&glassVolume, &water}, false, true, 1.0f},
      {"flipped normal: along Ng enters", &glassVolume, &water, {&water}, true, true, 1.5f / 1.33f},
  };
  for (const Case& c : cases) {
    glass.ior = 1.7f;
    rc.lookAlong(incoming(20, !c.leaving));
    rc.rayresult.normalFlipped = c.flipped;
    rc.currentVolume = c.current;
    rc.travelsIn = c.travelsIn;
    rc.volumeStack = c.stack;
    EXPECT_NEAR(glass.relativeIOR(rc), c.expected, 1e-6) << c.what;
  }
}

// At the depth limit the hit shows an exit colour instead of tracing: the
// first for a totally reflected ray, the second when asked for, black
// otherwise; with a black first colour and no second the core traces on.
TEST_F(GlassBRDFTest, ExitColoursAtTheDepthLimit) {
  const Color first(0.2f, 0.3f, 0.4f), second(0.6f, 0.5f, 0.1f), refraction(0.5f, 1, 0.8f);
  struct Case {
    const char* what;
    bool leavingPastCritical;
    Color first;
    int secondSwitch, trace;
    bool handled;
    Color exit;
  };
  const Case cases[] = {
      {"totally reflected", true, first, 0, 1, true, first},
      {"second exit colour", false, first, 1, 1, true, second},
      {"second exit colour, not tracing", false, first, 1, 0, true, Color(0.0f)},
      {"refracted, no second colour", false, first, 0, 1, true, Color(0.0f)},
      {"nothing to show", false, Color(0.0f), 0, 1, false, Color(0.0f)},
  };
  const RenderChannelsInfo saved = refractChannels;
  refractChannels = RenderChannelsInfo{10, 11, 12};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    glass.maxDepth = 3;
    glass.refractionColor = refraction;
    glass.transparency = Color(0.1f, 0.2f, 0.3f);
    glass.refractionChannels = 1;
    glass.firstExitColor = c.first;
    glass.secondExitColor = second;
    glass.secondExitSwitch = c.secondSwitch;
    glass.traceSwitch = c.trace;
    ShadingTestContext ctx;
    ctx.rayDepth = 3;
    ctx.lookAlong(incoming(c.leavingPastCritical ? 60 : 30, !c.leavingPastCritical));
    RecordingWriter writer;
    ctx.channels = &writer;
    glass.traceForward(ctx, 0);
    EXPECT_EQ(ctx.coreTraced, c.handled ? 0 : 1);
    EXPECT_EQ(ctx.spawned, 0);
    if (!c.handled) continue;
    expectNear(ctx.mtlresult.color, c.exit * refraction, 1e-6);
    expectNear(ctx.mtlresult.transparency, glass.transparency, 0);
    expectNear(ctx.mtlresult.alpha, Color(0.9f, 0.8f, 0.7f), 1e-6);
    expectNear(writer.colors[10], c.exit * refraction, 1e-6);
    expectNear(writer.colors[11], refraction, 0);
    expectNear(writer.colors[12], c.exit, 0);
    EXPECT_EQ(writer.floats.count(channelRefractGlossiness), 0u);
  }
  refractChannels = saved;
}

namespace {

// Answers a fixed colour, or asks the integrator for an estimate.
struct FakeGlossyMap : GlossyInterpolationMap {
  Color interpolate(TeskContext& rc, IrradianceSampler& sampler, float exponent, const Color& filter) override {
    asked++;
    seenExponent = exponent;
    if (!estimate) return answer;
    Color result;
    IrradianceSampleRecord record;
    sampler.estimate(result, rc, record);
    return result;
  }
  bool estimate = false;
  Color answer;
  int asked = 0;
  float seenExponent = 0;
};

}  // namespace

// With an interpolation map the map's colour is shown (filtered by the
// refraction colour); the map's estimates trace the glass's own lobe.
TEST_F(GlassBRDFTest, GlossyInterpolationMap) {
  FakeGlossyMap map;
  map.answer = Color(0.5f, 0.25f, 1);
  glass.glossyMap = &map;
  glass.exponent = 20;
  glass.refractionColor = Color(0.5f, 1, 0.8f);
  RecordingWriter writer;
  rc.channels = &writer;
  glass.traceForward(rc, 0);
  EXPECT_EQ(map.asked, 1);
  EXPECT_EQ(map.seenExponent, 20);
  EXPECT_EQ(rc.coreTraced, 0);
  expectNear(rc.mtlresult.color, map.answer * glass.refractionColor, 1e-6);
  EXPECT_EQ(writer.floats[channelRefractGlossiness], 20);

  // Fresh estimates: white light through the lobe, every sample traced.
  map.estimate = true;
  ShadingTestContext ctx;
  ctx.rayType = rayKindGlossyMap;
  ctx.lookAlong(incoming(30, true));
  glass.traceForward(ctx, 0);
  EXPECT_EQ(ctx.spawned, 1);
  EXPECT_EQ(ctx.children.front().traced, glass.subdivs);
  expectNear(ctx.mtlresult.color, glass.refractionColor, 1e-5);
}

// Below the depth limit, without map or dispersion, the core traces the
// glass; the exponent still reaches the glossiness channel.
TEST_F(GlassBRDFTest, CoreTracesClearGlass) {
  RecordingWriter writer;
  rc.channels = &writer;
  glass.traceForward(rc, 0);
  EXPECT_EQ(rc.coreTraced, 1);
  EXPECT_EQ(writer.floats[channelRefractGlossiness], -1.0f);
}

// Glossy refraction samples a perturbed normal with cos α = u^(1/(n+1)) about
// the shading normal (density (n+1)·cos^n α/(2π) per steradian) and refracts
// about it; without bending (ior within 0.001 of 1) the same cone is drawn
// about the ray itself. The perturbed normal is recovered from the traced
// direction: entering with relative index r, D − r·R lies along it.
TEST_F(GlassBRDFTest, GlossyRefractionSamplesTheLobe) {
  struct Case {
    const char* what;
    float ior;
    float exponent;
  };
  const Case cases[] = {{"refracted about a perturbed normal", 1.5f, 30}, {"cone about the ray", 1.0005f, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    glass.ior = c.ior;
    glass.exponent = c.exponent;
    ShadingTestContext& child = newChild();
    const bool bends = std::fabs(c.ior - 1) > 0.001f;
    const LobeFrame& frame = bends ? glass.normalFrame : glass.directionFrame;
    ChiSquare::SphereHistogram histogram(256, 32);
    const int samples = 1000000;
    for (int i = 0; i < samples; i++) {
      ASSERT_EQ(glass.setupContext(rc, child, float(rc.next()), 0), 1);
      const Vector& R = child.rayDir;
      const Vector P = bends ? normalize(rc.rayDir - R * c.ior) : R;
      histogram.add(Vector(dotf(P, frame.u), dotf(P, frame.v), dotf(P, frame.w)));
    }
    EXPECT_TRUE(child.rayFlags & rayFlagGlossy);
    const double n = c.exponent;
    const ChiSquare::Result r =
        histogram.test([n](const Vector& d) { return d.z > 0 ? (n + 1) * std::pow(d.z, n) / (2 * std::numbers::pi) : 0.0; });
    EXPECT_NEAR(r.expectedMass, 1, 1e-3);
    EXPECT_GT(r.pValue, 1e-3) << r.details;
  }
}

// A dispersive glass whose children carry the parent's bit 0 (alpha mode 2)
// collects the mean of their results in the context's accumulation block,
// replacing what was there (opaque children leave no transparency behind);
// without the bit the block is left alone.
TEST_F(GlassBRDFTest, DispersionAccumulatesChildResults) {
  struct ResetWriter : RenderChannelWriter {
    void reset(int mode) override { resets.push_back(mode); }
    std::vector<int> resets;
  };
  for (bool inherit : {true, false}) {
    SCOPED_TRACE(inherit);
    SetUp();
    glass.dispersion = 1;
    glass.alphaMode = 2;
    glass.subdivs = 16;
    ShadingTestContext ctx;
    ctx.lookAlong(incoming(30, true));
    ctx.wavelength = 0.5f;  // one wavelength: the children keep their colour
    ctx.rayFlags = inherit ? rayFlagAllChannels : 0u;
    ctx.environment = Color(0.25f, 0.5f, 1);
    ResetWriter writer;
    ShadeAccumulation acc;
    acc.result.color = acc.result.transparency = acc.result.alpha = acc.result.alphaTransparency = Color(5.0f);
    acc.channels = &writer;
    ctx.accumulation = &acc;
    glass.traceForward(ctx, 0);
    ASSERT_EQ(ctx.spawned, 1);
    EXPECT_EQ(ctx.children.front().rayFlags & rayFlagAllChannels, inherit ? rayFlagAllChannels : 0u);
    expectNear(ctx.mtlresult.color, ctx.environment, 1e-5);
    if (inherit) {
      expectNear(acc.result.color, ctx.environment, 1e-5);
      expectNear(acc.result.transparency, Color(0.0f), 1e-6);
      expectNear(acc.result.alpha, Color(1.0f), 1e-5);
      expectNear(acc.result.alphaTransparency, Color(0.0f), 1e-6);
      EXPECT_EQ(writer.resets, std::vector<int>{1});
    } else {
      expectNear(acc.result.color, Color(5.0f), 0);
      EXPECT_TRUE(writer.resets.empty());
    }
  }
}
