// The SSS2 BSDF, its single scattering and its medium on stand-in contexts:
// the BSDF's rules (what a ray of each kind gets, the shadow term, the blur
// term, the light weighting, the normaliser, the back side, the refraction
// rule), the traced single scattering's depth cap, the phase function, the
// distance sampler against the integral it estimates, the medium's segment,
// and the values that used to give NaN.
#include "platform/core/LayeredBSDF.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceRecords.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/brdflib/Refraction.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/sss/FastSSS2BSDF.h"
#include "shading/sss/FastSSS2Volume.h"
#include "shading/sss/PhaseFunctionBRDF.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSRefraction.h"
#include "shading/sss/SSSSingleScatterSampler.h"
#include "shading/sss/tests/DipoleSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace TUtils;

namespace {

// A light manager whose indirect light is `gi` times the weight; it counts
// its calls and weighs light samples when told to.
struct CountingLightManager : TeskGlobalLightManager {
  Color evalIndirect(TeskContext&, const Color& weight) override {
    // Counted even when gi is black, so a test can tell "not asked" from "asked and got nothing".
    indirectCalls++;
    return gi * weight;
  }
  bool weighsLightSamples(const TeskContext&) override { return weighs; }
  PluginBase* getPlugin() override { return nullptr; }
  Color gi{0, 0, 0};
  // Off by default, which leaves a light sample at its full value whatever its probability.
  bool weighs = false;
  int indirectCalls = 0;
};

// A shading context lit by directional lights through the BRDF of the BSDF
// it is handed (each light closed with lightFinished), counting its calls.
struct LightsContext : ShadingTestContext {
  struct Light {
    // Points from the surface to the light and is used as given, so it has to be of unit length.
    Vector dir;
    Color color;
  };
  Color evalLight(BSDFSampler& bsdf, LightScope) override {
    // Counts calls and not lights, and does so before the early return, so a count of 0 means that
    // the BSDF did not ask for light at all.
    lightCalls++;
    BRDFSampler* brdf = bsdf.sideBRDF(*this);
    // No BRDF for this side, or a shadow ray: nothing to shade with, so the answer is black.
    if (!brdf || (rayFlags & rayFlagShadow)) return Color(0.0f);
    Color sum;
    for (const Light& l : lights) {
      // Fresh copies for each light, because eval changes the colours it is handed: the tests
      // below find the first one black afterwards.
      Color a = l.color, b = l.color;
      // The probability 1e18 is so large that the light weighting p^2 / (q^2 + p^2) comes out as
      // 1; its square, 1e36, still fits in a float.
      sum += brdf->eval(*this, l.dir, a, b, 1e18f, evalFlagDiffuse);
      // Closes this light before the next one starts. The BSDF adds what eval gathered to its
      // light_total only here.
      brdf->lightFinished(1);
    }
    return sum;
  }
  std::vector<Light> lights;
  int lightCalls = 0;
};

// What the render channels received.
struct ChannelRecord : RenderChannelWriter {
  void addToChannel(int channel, const Color& value) override {
    // Other channels are dropped; a test that needs one has to add it here.
    if (channel == channelSSS) sss += value;
  }
  Color sss;
};

// A medium of a fixed index, for the media the BSDF asks about.
struct IndexVolume : TeskVolume {
  explicit IndexVolume(float ior) : ior(ior) {}
  float getIOR(const TeskContext&) override { return ior; }
  float ior;
};

// A material's constant coefficients for FastSSS2Volume.
struct ConstantMaterial {
  // This method and sssUnitFactor are what FastSSS2Volume asks of its material type in these
  // tests.
  void sssVolumeColors(const TeskContext&, Color& rd, Color& mfp) const {
    rd = target;
    mfp = meanFreePath;
  }
  // A factor of 1 leaves the mean free path as given.
  float sssUnitFactor() const { return 1; }
  // The order matters: the tests fill the struct by position, target first and mean free path
  // second.
  Color target, meanFreePath;
};

// A pre-pass sampler answering a fixed irradiance, to store samples.
struct FixedSampler : IrradianceSampler {
  Color estimate(Color& result, TeskContext&, IrradianceSampleRecord& record) override {
    result = e;
    // The record keeps a shared-exponent value, which rounds. The tests store irradiances such as
    // 2, 3 and 8192, which it holds exactly.
    packSharedExponent(e, record.rgbe);
    return result;
  }
  Color estimateSample(TeskContext&, IrradianceMapSample* record) override {
    // The record may be null; the estimate is returned either way.
    if (record) packSharedExponent(e, record->rgbe);
    return e;
  }
  Color e;
};

// A stored map of samples at `points` with irradiance `e[i]`, filled as a
// pre-pass fills it.
void storeSamples(DefaultIrradianceMap& map, const std::vector<Vector>& points, const std::vector<float>& e) {
  // The calls have to come in this order: init, beginPrepass, one interpolate for each point,
  // finish. A sample tree can be built from the map only after that.
  map.init(1, IrradianceMapParams(), 1);
  map.beginPrepass();
  TeskContext rc;
  FixedSampler s;
  for (size_t i = 0; i < points.size(); i++) {
    rc.rayresult.wpoint = points[i];
    rc.imageX = double(i);
    // Set before the call below, which asks the sampler for the value to store. e is read at each
    // point's index, so it needs at least as many entries as points.
    s.e = Color(e[i]);
    map.interpolate(rc, s, 0, Color(1.0f));
  }
  map.finish(irradianceMapAllParts);
}

// The scene of a test: a light map of the given parameters, a renderer
// with the counting manager, a camera ray's hit at the origin (normal +z,
// seen along -z) with channels.
struct BSDFSetup {
  // By default a camera ray on the front side, without single scattering, at index 1.3. The tests
  // change single fields from there.
  explicit BSDFSetup(int singleScatter = singleScatterNone, float ior = 1.3f) {
    map.params.ior = ior;
    map.params.single_scatter = singleScatter;
    // Computes the values that depend on the index and the scatter mode, so it comes after both
    // are set. Fields that a test changes later are used without this step.
    map.params.update(&log, "skin");
    renderer.addInterface(&manager, 0);
    rc.renderer = &renderer;
    rc.rayFlags = rayFlagAllChannels;
    rc.channels = &channels;
    rc.rayOrigin = TracePoint(0, 0, 1);  // the hit at distance 1
  }
  // Takes the manager out of the renderer before the members are destroyed, since the renderer
  // holds only a pointer to it.
  ~BSDFSetup() { renderer.removeInterface(&manager); }
  // Reads the context, the parameters and volume as they are now, so a test sets the ray's flags,
  // depth, side and volume first. A second call sets up the same object again, and references to
  // it stay good.
  FastSSS2BSDF& init(const Color& rd = Color(0.6f, 0.5f, 0.4f), const Color& mfp = Color(1.0f)) {
    bsdf.init(rc, &map, rd, mfp, 1.0f, 0, volume);
    return bsdf;
  }
  RecordingProgress log;
  SSSLightMap map;
  CountingLightManager manager;
  TeskRenderer renderer;
  LightsContext rc;
  ChannelRecord channels;
  FastSSS2BSDF bsdf;
  // Not owned; null means that the material has no traced medium.
  TeskVolume* volume = nullptr;
};

bool finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// The tolerance is absolute and is the same for the three channels.
void expectColor(const Color& got, const Color& want, float tolerance) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// Each case builds its own setup, so no flag or stored sample carries over from one rule to the
// next.
TEST(FastSSS2BSDFTest, RulesOfTheBSDF) {
  const Vector up(0, 0, 1);
  struct Case {
    const char* label;
    std::function<void()> check;
  } cases[] = {
      {"a ray weight averaging below 1e-6 shades nothing",
       [&] {
         BSDFSetup s;
         s.manager.gi = Color(1.0f);
         s.rc.lights = {{up, Color(1.0f)}};
         // The mean is 1e-7, a tenth of the limit. Lights and indirect light are both switched on,
         // so a BSDF that shaded anyway would show a colour.
         s.rc.rayWeight = Color(1e-7f, 1e-7f, 1e-7f);
         s.init().traceForward(s.rc, 1);
         EXPECT_EQ(s.rc.mtlresult.color, Color(0.0f));
         // Unshaded does not mean see-through: the hit stays opaque.
         EXPECT_EQ(s.rc.mtlresult.alpha, Color(1.0f));
         EXPECT_EQ(s.rc.mtlresult.transparency, Color(0.0f));
         // The cut has to come before the work: neither direct nor indirect light may be asked
         // for.
         EXPECT_EQ(s.rc.lightCalls, 0);
         EXPECT_EQ(s.manager.indirectCalls, 0);
       }},
      {"a shadow ray leaving after 2 units with sigma_t 1 passes e^-2",
       [&] {
         BSDFSetup s;
         // The ray meets the surface from inside, so it has crossed the medium and is dimmed by
         // it.
         s.rc.rayresult.backFace = 1;
         FastSSS2BSDF& b = s.init();
         // Written over after init, which derives it from the colours; with 1 the expected value
         // is simply e^-(1 x 2) = 0.135.
         b.dipole.sigmaT = Color(1.0f);
         // Set after init so that the BSDF is set up as for a camera ray and only the query below
         // sees a shadow ray.
         s.rc.rayFlags = rayFlagShadow;
         s.rc.rayDir = up;  // out through the surface, normal incidence
         s.rc.rayresult.distance = 2;
         expectColor(b.getTransparency(s.rc), Color(std::exp(-2.0f)), 1e-6f);
       }},
      {"a grazing shadow ray out of a medium of index below 1 passes nothing (finite)",
       [&] {
         BSDFSetup s(singleScatterNone, 0.8f);
         s.rc.rayresult.backFace = 1;
         FastSSS2BSDF& b = s.init();
         s.rc.rayFlags = rayFlagShadow;
         // The sine is about 0.995; divided by the index 0.8 it becomes 1.24, where the square
         // root of 1 - sine^2 is not a number. The expected answer is exactly black.
         s.rc.rayDir = normalize(Vector(0.995f, 0, 0.1f));
         s.rc.rayresult.distance = 2;
         EXPECT_EQ(b.getTransparency(s.rc), Color(0.0f));
       }},
      {"the front side lets shadows through only to the traced medium",
       [&] {
         IndexVolume medium(1.3f);
         for (int mode : {singleScatterNone, singleScatterRaytraced})
           for (bool withVolume : {false, true}) {
             BSDFSetup s(mode);
             s.volume = withVolume ? &medium : nullptr;
             FastSSS2BSDF& b = s.init();
             s.rc.rayFlags = rayFlagShadow;
             // Of the four combinations one lets the shadow ray in: traced single scattering with
             // a medium to dim it further on. In the others nothing would attenuate the light
             // behind the surface.
             const float want = mode == singleScatterRaytraced && withVolume ? 1.0f : 0.0f;
             EXPECT_EQ(b.getTransparency(s.rc), Color(want)) << mode << withVolume;
             // The same query for a glossy map ray is black in all four, including the combination
             // that has just let the shadow ray pass.
             s.rc.rayType = rayKindGlossyMap;
             EXPECT_EQ(b.getTransparency(s.rc), Color(0.0f));
           }
       }},
      {"blur factor 1 leaves eval no blur term",
       [&] {
         BSDFSetup s;
         FastSSS2BSDF& b = s.init();
         ASSERT_EQ(b.plain_diffuse, 0);
         // The blur term is scaled by 1 - blur, so at 1 there is nothing left for eval to return.
         ASSERT_EQ(b.blur, Color(1.0f));
         Color l(1.0f), o(1.0f);
         EXPECT_EQ(b.eval(s.rc, up, l, o, 1e18f, evalFlagDiffuse), Color(0.0f));
       }},
      {"blur 0.5 shades half of R(alpha') as a Lambert term (0.25: three quarters), into light_total",
       [&] {
         for (float blur : {0.5f, 0.25f}) {
           BSDFSetup s;
           FastSSS2BSDF& b = s.init();
           // Replaces the 1 that init leaves there.
           b.blur = Color(blur);
           const Vector d = normalize(Vector(0.6f, 0, 0.8f));
           Color l(2.0f), o(2.0f);
           const Color got = b.eval(s.rc, d, l, o, 1e18f, evalFlagDiffuse);
           // The cosine is 0.8 and the light 2, so the factor on r is 0.5 x 0.8 x 2 = 0.8 for blur
           // 0.5 and 0.75 x 0.8 x 2 = 1.2 for blur 0.25.
           expectColor(got, b.dipole.r * ((1 - blur) * 0.8f * 2), 1e-6f);
           // eval uses up the light colour it is handed and leaves it black.
           EXPECT_EQ(l, Color(0.0f));
           // Until this call the light's share is not in light_total.
           b.lightFinished(1);
           expectColor(b.light_total, got, 1e-7f);
         }
       }},
      {"light samples are weighed by p^2 / ((2m)^2 + p^2)",
       [&] {
         BSDFSetup s;
         s.manager.weighs = true;
         FastSSS2BSDF& b = s.init();
         b.blur = Color(0.5f);
         const Vector d = normalize(Vector(0.6f, 0, 0.8f));
         Color l(1.0f), o(1.0f);
         const Color got = b.eval(s.rc, d, l, o, 2.0f, evalFlagDiffuse);
         // With p = 2 and m = 0.8 the weight is 4 / (2.56 + 4) = 0.61, so the factor on r is 0.5 x
         // 0.8 x 0.61 = 0.244.
         expectColor(got, b.dipole.r * (0.5f * 0.8f * 4 / (1.6f * 1.6f + 4)), 1e-6f);
       }},
      {"a normaliser at most 1e-6 keeps the unnormalised sum",
       [&] {
         BSDFSetup s;
         FastSSS2BSDF& b = s.init(Color(0.6f), Color(0.5f));
         // One bright sample far away (8192: exact in the record): its term is below 1e-6.
         DefaultIrradianceMap m;
         storeSamples(m, {Vector(6, 0, 0)}, {8192});
         s.map.illumination.build(m, 1);
         // The sample lies 6 units away, hence the squared distance 36.
         const float p = float(Testing::dipoleTerm(b.dipole.alphaPrime.r, b.dipole.sigmaTr.r, b.dipole.zr.r,
                                                   b.dipole.zv.r, 36.0));
         // Two conditions of the case itself: the normaliser is below the limit, yet the bright
         // sample's sum is large enough to be told from zero. If the dipole changes, these fail
         // first and not the check they prepare.
         ASSERT_LT(p, 1e-6f);
         ASSERT_GT(8192 * p, 1e-5f);
         const Color got = b.multipleScattering(s.rc);
         // The sum stays E x P and is not divided by P. Dividing would turn a sample that hardly
         // reaches this point into the full 8192.
         EXPECT_NEAR(got.r, 8192 * p * b.dipole.r.r, 1e-3f * 8192 * p);
         // A sample at the point normalises to its irradiance.
         DefaultIrradianceMap near;
         storeSamples(near, {Vector(0, 0, 0)}, {3});
         s.map.illumination.build(near, 1);
         // At the point itself the normaliser is large, so E P / P gives back the irradiance 3
         // whatever the term's size.
         EXPECT_NEAR(b.multipleScattering(s.rc).r, 3 * b.dipole.r.r, 1e-5f);
       }},
      {"back-side hits get no multiple scattering",
       [&] {
         for (int back : {0, 1}) {
           BSDFSetup s;
           DefaultIrradianceMap near;
           storeSamples(near, {Vector(0, 0, 0)}, {2});
           s.map.illumination.build(near, 1);
           s.rc.rayresult.backFace = back;
           s.init().traceForward(s.rc, 1);
           // The single sample normalises to its irradiance 2 on the front side; the back side
           // skips the look-up although the same sample is stored.
           const float want = back ? 0.0f : 2 * s.bsdf.dipole.r.r;
           EXPECT_NEAR(s.rc.mtlresult.color.r, want, 1e-5f) << back;
           // The SSS channel has to carry the same value as the picture, including the black of
           // the back side.
           EXPECT_NEAR(s.channels.sss.r, want, 1e-5f) << back;
         }
       }},
      {"plain_diffuse for shadow, reflection, GI, pass-through, off-path and deeper rays",
       [&] {
         // One row per condition that makes a ray plain. The first row is the plain camera ray,
         // the one that gets the full model.
         struct Ray {
           unsigned flags;
           int depth;
           int plain;
         } rays[] = {{rayFlagAllChannels, 0, 0},
                     {rayFlagShadow, 0, 1},
                     {rayFlagReflection, 0, 1},
                     {rayFlagAllChannels | rayFlagGI, 0, 1},
                     {rayFlagAllChannels | rayFlagPassThrough, 0, 1},
                     {rayFlagAllChannels | rayFlagNonCameraPath, 0, 1},
                     {rayFlagAllChannels, 1, 1}};
         for (const Ray& r : rays) {
           BSDFSetup s(singleScatterSimple);
           // Flags and depth go in before init, because that is where plain_diffuse is decided.
           s.rc.rayFlags = r.flags;
           s.rc.rayDepth = r.depth;
           FastSSS2BSDF& b = s.init();
           EXPECT_EQ(b.plain_diffuse, r.plain) << std::hex << r.flags << " depth " << r.depth;
           // A plain ray shades the whole target colour rd, which stands in for both scattering
           // parts; a camera ray gets the single and the multiple part separately.
           if (r.plain) EXPECT_EQ(b.color, b.dipole.rd);
           else expectColor(b.color, b.dipole.alpha * s.map.params.single_scatter_weight + b.dipole.r, 1e-7f);
         }
       }},
      {"plain diffuse shades the target: Lambert lights and indirect light",
       [&] {
         BSDFSetup s;
         s.manager.gi = Color(0.5f);
         s.rc.rayFlags = rayFlagReflection;
         s.rc.lights = {{normalize(Vector(0.6f, 0, 0.8f)), Color(1.0f)}};
         FastSSS2BSDF& b = s.init();
         b.traceForward(s.rc, 1);
         // The light gives its cosine 0.8 and the indirect light 0.5, so the target is multiplied
         // by 1.3.
         expectColor(s.rc.mtlresult.color, b.dipole.rd * (0.8f + 0.5f), 1e-6f);
       }},
      {"self-illumination: black but in an interactive frame, there the camera hit's shading",
       [&] {
         struct Interactive : RTModeRecord {
           int isRTMode() override { return 1; }
         } rt;
         BSDFSetup s;
         s.manager.gi = Color(0.5f);
         DefaultIrradianceMap near;
         storeSamples(near, {Vector(0, 0, 0)}, {2});
         s.map.illumination.build(near, 1);
         // Asked with samples and indirect light in place, so the black comes from the frame's
         // mode and not from a lack of light.
         EXPECT_EQ(s.init().getSelfIllumination(s.rc), Color(0.0f));
         TeskFrameData& frame = s.renderer.getFrameData();
         frame.removeInterface(&frame.rtMode);
         frame.addInterface(&rt, 0);
         // A second init is needed because the mode is read there; the object set up above would
         // keep the old one.
         FastSSS2BSDF& b = s.init();
         EXPECT_EQ(b.rt_mode, 1);
         // Irradiance 2 from the stored sample plus 0.5 indirect, both times r.
         EXPECT_NEAR(b.getSelfIllumination(s.rc).r, (2 + 0.5f) * b.dipole.r.r, 1e-5f);
         frame.removeInterface(&rt);
       }},
      {"a white target without single scattering stays finite",
       [&] {
         BSDFSetup s;
         s.rc.lights = {{up, Color(1.0f)}};
         for (int back : {0, 1}) {
           // One setup serves both sides, so the flags go back to a camera ray after the shadow
           // query of the turn before.
           s.rc.rayFlags = rayFlagAllChannels;
           s.rc.rayresult.backFace = back;
           FastSSS2BSDF& b = s.init(Color(1.0f), Color(10.0f));
           b.traceForward(s.rc, 1);
           EXPECT_TRUE(finite(s.rc.mtlresult.color));
           s.rc.rayFlags = rayFlagShadow;
           // Out through the surface on the back side, into it on the front side, so that the
           // shadow ray fits the side of the hit.
           s.rc.rayDir = back ? up : -up;
           EXPECT_TRUE(finite(b.getTransparency(s.rc)));
           // Restores the camera direction for the next turn.
           s.rc.rayDir = -up;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.check();
  }
}

TEST(FastSSS2BSDFTest, RefractionRule) {
  const Vector n(0, 0, 1);
  // Sine and cosine of 45 degrees alike.
  const float s45 = std::sqrt(0.5f);
  struct Case {
    const char* label;
    Vector d;
    float eta;
    // The expected vectors follow Snell's law: entering divides the tangential part by eta,
    // leaving multiplies it, 0.5 x 1.5 = 0.75. Past a sine of 1, leaving at 45 degrees gives 1.06
    // and mirrors, while entering with eta 0.5 gives 1.41 and uses a fixed cosine.
    Vector want;  // unnormalised
  } cases[] = {
      {"entering, Snell", Vector(s45, 0, -s45), 1.5f, Vector(s45 / 1.5f, 0, -std::sqrt(1 - 0.5f / 2.25f))},
      {"leaving, Snell", Vector(0.5f, 0, std::sqrt(0.75f)), 1.5f, Vector(0.75f, 0, std::sqrt(1 - 0.5625f))},
      {"entering past a sine of 1: the cosine -0.31224993", Vector(s45, 0, -s45), 0.5f,
       Vector(s45 / 0.5f, 0, -0.31224993f)},
      {"leaving past a sine of 1: the mirror direction", Vector(s45, 0, s45), 1.5f, Vector(s45, 0, -s45)},
      {"normal incidence", Vector(0, 0, -1), 1.3f, Vector(0, 0, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Vector got = sssRefract(c.d, n, c.eta);
    // sssRefract returns a unit vector, and the fixed cosine does not make one with its tangential
    // part, so both sides are compared at unit length.
    const Vector want = normalize(c.want);
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
  }
}

TEST(FastSSS2BSDFTest, RelativeIndexFromTheMedia) {
  IndexVolume own(1.5f), water(1.25f);
  struct Case {
    const char* label;
    bool current;
    bool leaving;
    // When leaving, the medium below the top is the one the ray comes out into: own over water
    // gives 1.5 / 1.25 = 1.2. If the top is not the material's own medium, the ray does not change
    // media here and the index is 1.
    std::vector<TeskVolume*> stack;  // outermost first; the last is where the ray travels
    float want;
  } cases[] = {
      {"no current medium", false, false, {&water}, 1.5f},
      {"entering from water", true, false, {&water}, 1.5f / 1.25f},
      {"entering from nothing", true, false, {}, 1.5f},
      {"leaving into water", true, true, {&water, &own}, 1.5f / 1.25f},
      {"leaving into nothing", true, true, {&own}, 1.5f},
      {"leaving while inside another medium", true, true, {&own, &water}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc;
    // Without a current medium the material's index is used undivided, even with water on the
    // stack.
    rc.currentVolume = c.current ? &own : nullptr;
    // The normal is +z, so a ray along +z leaves and one along -z enters.
    rc.lookAlong(c.leaving ? Vector(0, 0, 1) : Vector(0, 0, -1));
    rc.volumeStack = c.stack;
    rc.travelsIn = c.stack.empty() ? nullptr : c.stack.back();
    EXPECT_FLOAT_EQ(sssRelativeIOR(rc, 1.5f), c.want);
  }
}

TEST(FastSSS2BSDFTest, SingleScatteringPhaseAndVolume) {
  const Vector up(0, 0, 1);
  struct Case {
    const char* label;
    std::function<void()> check;
  } cases[] = {
      {"a sampled distance beyond the segment is black, and counts",
       [&] {
         BSDFSetup s;
         PhaseFunctionBRDF phase(Color(1.0f), &s.map);
         // Extinction 1 and a segment 0.5 long; the distance drawn is -ln u.
         SSSSingleScatterSampler sampler(Color(1.0f), phase, 0.5);
         s.rc.lights = {{up, Color(1.0f)}};
         float w = 0;
         // u = 0.5: t = ln 2 = 0.69, past 0.5.
         EXPECT_EQ(sampler.sample(s.rc, s.rc, 0.5f, w), Color(0.0f));
         // The weight stays 1 so that the miss enters the mean as a zero. Leaving it out would
         // make the mean of the remaining samples too bright.
         EXPECT_EQ(w, 1.0f);
         // The miss is found before any light is evaluated.
         EXPECT_EQ(s.rc.lightCalls, 0);
         EXPECT_NE(sampler.sample(s.rc, s.rc, 0.7f, w), Color(0.0f));  // t = 0.36
       }},
      {"depth 150 ends the refracted trace black even with refraction_depth larger",
       [&] {
         IndexVolume medium(1.3f);
         for (int depth : {149, 150, 151}) {
           BSDFSetup s(singleScatterRaytraced);
           // Set far above the cap, so that the cap and not this parameter ends the trace.
           s.map.params.refraction_depth = 400;
           s.volume = &medium;
           s.rc.useTracedColor = true;
           // What a traced child returns here, so this grey in the result means that the child was
           // traced.
           s.rc.tracedColor = Color(0.25f);
           FastSSS2BSDF& b = s.init();
           // Set after init, which would otherwise choose plain diffuse for a deep ray.
           s.rc.rayDepth = depth;
           Color indirect;
           const Color got = b.singleScattering(s.rc, 1, indirect);
           EXPECT_EQ(got, Color(depth < refractionDepthCap ? 0.25f : 0.0f)) << depth;
           // One child is made in each case, but at the cap it is not traced; any other number of
           // children shows as -1.
           EXPECT_EQ(s.rc.children.size() == 1 ? s.rc.children[0].traced : -1, depth < refractionDepthCap ? 1 : 0);
           // The child has to be given back once on both ways out, including the one that traces
           // nothing.
           EXPECT_EQ(s.rc.released, 1);
         }
       }},
      {"at refraction_depth the traced child goes on unrefracted",
       [&] {
         IndexVolume medium(1.3f);
         BSDFSetup s(singleScatterRaytraced);
         s.map.params.refraction_depth = 2;
         s.volume = &medium;
         s.rc.lookAlong(normalize(Vector(0.6f, 0, -0.8f)));
         FastSSS2BSDF& b = s.init();
         for (int depth : {1, 2}) {
           s.rc.rayDepth = depth;
           Color indirect;
           b.singleScattering(s.rc, 1, indirect);
           // The children pile up on the one context, so the last is the one of this turn.
           const Vector d = s.rc.children.back().tracedDirections.at(0);
           // Depth 1 is below the limit of 2 and still refracts; from 2 on the ray keeps its
           // direction.
           const Vector want = depth >= 2 ? s.rc.rayDir : sssRefract(s.rc.rayDir, up, 1.3f);
           EXPECT_NEAR(d.x, want.x, 1e-6f) << depth;
           EXPECT_NEAR(d.z, want.z, 1e-6f) << depth;
         }
       }},
      {"g = 0: the phase value is 1 over the lit hemisphere",
       [&] {
         BSDFSetup s;
         PhaseFunctionBRDF phase(Color(1.0f), &s.map);
         // Straight up, almost grazing, slanted and below the surface. There is no cosine in a
         // phase value, so the grazing direction gets a full 1, and the last one gets 0.
         for (const Vector& d : {up, normalize(Vector(1, 0, 0.01f)), normalize(Vector(-0.3f, 0.4f, 0.5f)),
                                 normalize(Vector(0, 0.2f, -1))}) {
           Color l(1.0f), o(1.0f);
           EXPECT_FLOAT_EQ(phase.eval(s.rc, d, l, o, 1e18f, evalFlagDiffuse).r, d.z >= 0 ? 1.0f : 0.0f);
         }
       }},
      {"g = 0.5 with the light straight ahead of the ray: 6",
       [&] {
         BSDFSetup s;
         s.map.params.phase_function = 0.5f;
         PhaseFunctionBRDF phase(Color(1.0f), &s.map);
         s.rc.rayDir = up;
         Color l(1.0f), o(1.0f);
         // (1 - g^2) / (1 + g^2 - 2g)^1.5 with g = 0.5 is 0.75 / 0.25^1.5 = 0.75 / 0.125 = 6.
         EXPECT_FLOAT_EQ(phase.eval(s.rc, up, l, o, 1e18f, evalFlagDiffuse).r, 6.0f);
         // The function itself gives the same 6, so the BRDF adds no factor such as 1 / (4 pi).
         EXPECT_FLOAT_EQ(henyeyGreenstein(0.5f, 1.0f), 6.0f);
         EXPECT_EQ(l, Color(0.0f));
       }},
      {"a grazing shadow ray inside the volume transmits almost nothing",
       [&] {
         BSDFSetup s;
         const ConstantMaterial mtl{Color(0.8f), Color(2.0f)};
         FastSSS2Volume<ConstantMaterial> volume(&s.map, &mtl);
         s.rc.rayFlags = rayFlagShadow;
         s.rc.rayresult.distance = 0.5;
         // Taken from the volume itself, so the check does not depend on how the colours become an
         // extinction.
         const float st = volume.coefficients(s.rc).sigmaT.r;
         s.rc.rayDir = up;
         ASSERT_EQ(volume.shadeVolume(s.rc), 1);
         EXPECT_NEAR(s.rc.volresult.transparency.r, std::exp(-st * 0.5f), 1e-5f);
         s.rc.rayDir = normalize(Vector(1, 0, 1e-3f));
         // The distance is still 0.5, so only the direction can have brought the transmission
         // down.
         volume.shadeVolume(s.rc);
         EXPECT_LT(s.rc.volresult.transparency.r, 2e-3f);
         // A shadow ray only measures transmission and gathers no scattered light.
         EXPECT_EQ(s.rc.volresult.color, Color(0.0f));
       }},
      {"the volume's index and largest transmission over a unit",
       [&] {
         BSDFSetup s;
         const ConstantMaterial mtl{Color(0.8f, 0.5f, 0.3f), Color(4.0f, 2.0f, 1.0f)};
         FastSSS2Volume<ConstantMaterial> volume(&s.map, &mtl);
         EXPECT_FLOAT_EQ(volume.getIOR(s.rc), 1.3f);
         const Color st = volume.coefficients(s.rc).sigmaT;
         // The channel with the least extinction lets the most through, so it sets the bound for
         // the three over a length of 1.
         EXPECT_FLOAT_EQ(volume.getMaxFogColor(s.rc), std::exp(-std::min({st.r, st.g, st.b})));
       }},
      {"the medium's segment gathers its single scattering and leaves the ray as it was",
       [&] {
         BSDFSetup s(singleScatterRaytraced);
         const ConstantMaterial mtl{Color(0.8f), Color(2.0f)};
         FastSSS2Volume<ConstantMaterial> volume(&s.map, &mtl);
         s.rc.lights = {{up, Color(1.0f)}};
         s.rc.rayDir = -up;
         s.rc.rayresult.distance = 3;
         // Differs from the hit distance 3, so a ray end that was overwritten with the distance
         // would be noticed.
         s.rc.rayMax = 7;
         const TeskHitResult before = s.rc.rayresult;
         volume.shadeVolume(s.rc);
         // The volume borrows the context to light points along the segment. The caller goes on
         // with the same ray, so its end, flags and hit have to come back unchanged.
         EXPECT_EQ(s.rc.rayMax, 7);
         EXPECT_EQ(s.rc.rayFlags, unsigned(rayFlagAllChannels));
         EXPECT_GT(s.rc.volresult.color.r, 0.0f);
         EXPECT_GT(s.rc.lightCalls, 0);
         EXPECT_EQ(s.rc.rayresult.distance, before.distance) << "the hit is put back";
         EXPECT_EQ(s.rc.rayresult.normal, before.normal);
       }},
      {"single_scatter_subdivs squared in 64 bits and capped, said once",
       [&] {
         // 0 is raised to 1. 46341 is the first number whose square, 2147488281, no longer fits in
         // a 32-bit int.
         for (int subdivs : {0, 8, 256, 46341, 1000000}) {
           SSS2Params p;
           p.single_scatter_subdivs = subdivs;
           RecordingProgress log;
           p.update(&log, "skin");
           // Mirrors the expected clamping. The product below is taken in int, which holds as long
           // as the cap is at most 46340.
           const int capped = std::min(std::max(subdivs, 1), maxSingleScatterSubdivs);
           EXPECT_EQ(p.singleScatterSamples(), capped * capped) << subdivs;
           // One message when the cap takes effect, none otherwise, also not for the 0 that was
           // raised.
           EXPECT_EQ(int(log.entries().size()), subdivs > maxSingleScatterSubdivs ? 1 : 0) << subdivs;
           if (!log.entries().empty()) EXPECT_NE(log.entries()[0].text.find("skin"), std::string::npos);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.check();
  }
}

// The distance sampler's mean with a constant light, against the integral
// it estimates, per channel: int_0^L e^(-sigma_t t) dt = (1 - e^(-sigma_t L))
// / sigma_t; a channel without extinction passes its light whole (L).
TEST(FastSSS2BSDFTest, DistanceSamplerMeanIsTheAttenuatedIntegral) {
  // Examples of the expected means: extinction 1 over 0.5 gives 1 - e^-0.5 = 0.393, and extinction
  // 2 over 10 gives practically 1 / 2.
  struct Case {
    const char* label;
    Color sigmaT;
    double length;
  } cases[] = {
      {"one extinction, a short segment", Color(1.0f), 0.5},
      {"one extinction, a long segment", Color(2.0f), 10},
      {"three extinctions", Color(0.5f, 1.5f, 4.0f), 2},
      {"a channel without extinction", Color(0.5f, 2.0f, 0.0f), 1.5},
  };
  const Vector up(0, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BSDFSetup s;
    // Phase colour 2: the two sides' lights average to the light itself.
    PhaseFunctionBRDF phase(Color(2.0f), &s.map);
    SSSSingleScatterSampler sampler(c.sigmaT, phase, c.length);
    s.rc.lights = {{up, Color(1.0f)}};
    constexpr int n = 100000;
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
      // Evenly spaced midpoints in place of random numbers: the result is the same in each run,
      // and u is neither 0 nor 1, where the logarithm would be infinite or the distance zero.
      const Color r = sampler.sampleAt(s.rc, float((i + 0.5) / n));
      sum[0] += r.r, sum[1] += r.g, sum[2] += r.b;
    }
    const float st[3] = {c.sigmaT.r, c.sigmaT.g, c.sigmaT.b};
    for (int k = 0; k < 3; k++) {
      // Without extinction the formula would be 0 / 0; its limit is the segment's length, here
      // 1.5.
      const double want = st[k] > 0 ? (1 - std::exp(-st[k] * c.length)) / st[k] : c.length;
      // A relative tolerance of 1%, since the means range from about 0.25 for extinction 4 to 1.5.
      EXPECT_NEAR(sum[k] / n, want, 0.01 * want) << "channel " << k;
    }
  }
}

}  // namespace
