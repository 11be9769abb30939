// BRDFHair3 and its MaxHairBSDF: the set-up through the loaded library (the
// defaults' worked values at diffuse depths 0, 1 and 3, a GI ray's energy
// limit, hits without hair data, the opacity switches), every lobe's
// sampled weight against its eval and probability, the four-lobe mixture
// against its reported probability by chi-square, the directional albedo by
// brute force, the render channels in the order they are written, and a
// glossiness that is not finite.
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/materials/brdfhair/HairLobeTable.h"
#include "shading/materials/brdfhair/MaxHairBSDF.h"
#include "shading/materials/brdfhair/tests/HairBRDFTestKit.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

using std::numbers::pi;

void expectColor(const Color& got, const Color& want, const char* what, float tol = 1e-5f) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

// The plug-in's defaults as textures (a parameter without a value counts as
// untextured).
struct DefaultTextures {
  TestTexture overall{AColor(Color(0.9f), 1)}, grey{AColor(Color(0.2f), 1)};
  TestTexture one{1.0f}, gloss8{0.8f}, gloss5{0.5f};
  void setOn(LoadedBRDF& m) {
    m.set("overall_color", &overall);
    m.set("diffuse_amount", &one);
    m.set("primary_specular", &grey);
    m.set("primary_specular_amount", &one);
    m.set("primary_glossiness", &gloss8);
    m.set("secondary_specular", &grey);
    m.set("secondary_specular_amount", &one);
    m.set("secondary_glossiness", &gloss5);
    m.set("transmission", &grey);
    m.set("transmission_amount", &one);
    m.set("transmission_glossiness_length", &gloss8);
    m.set("transmission_glossiness_width", &gloss8);
  }
};

// The loaded plug-in with its defaults on a hit of a 0.5 grey strand along x.
struct DefaultsOnGrey {
  DefaultTextures t;
  FixedHairShadeData hair{Vector(0.5f, 0.5f, 0.5f), Vector(0, 0, 0), Vector(1, 0, 0)};
  LoadedBRDF m{"tesk_BRDFHair", "BRDFHair3"};
  ShadingTestContext rc = hairContext(&hair);
  // The BSDF at the diffuse depth for a ray with these flags (null when the
  // plug-in did not load); `simplify` sets simplify_for_gi, use_cached_gi off.
  MaxHairBSDF* take(int giDepth, unsigned rayFlags, bool simplify = false) {
    if (!m.ok()) return nullptr;
    t.setOn(m);
    if (simplify) {
      m.set("simplify_for_gi", true);
      m.set("use_cached_gi", false);
    }
    m.frame();
    rc.giDepth = giDepth;
    rc.rayFlags = rayFlags;
    return m.take<MaxHairBSDF>(rc);
  }
};

TEST(BRDFHair3SetUp, WorkedValuesOfTheDefaults) {
  struct Case {
    const char* what;
    int giDepth;
    unsigned rayFlags;
    float widths[4];  // primary, secondary, transmission along, across
    float scale;      // of the colours by the energy limit
  };
  const float gi = 0.9f / 0.94f;
  const Case cases[] = {{"diffuse depth 0", 0, 0, {0.2f, 0.5f, 0.2f, 0.2f}, 1},
                        {"diffuse depth 1", 1, 0, {0.28f, 0.55f, 0.28f, 0.28f}, 1},
                        {"diffuse depth 3", 3, 0, {0.44f, 0.65f, 0.44f, 0.44f}, 1},
                        {"diffuse depth 5", 5, 0, {0.44f, 0.65f, 0.44f, 0.44f}, 1},
                        {"a GI ray: at most 0.9 leaves", 0, rayFlagGI, {0.2f, 0.5f, 0.2f, 0.2f}, gi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefaultsOnGrey d;
    auto* b = d.take(c.giDepth, c.rayFlags);
    ASSERT_NE(b, nullptr);
    const float s = c.scale;
    expectColor(b->diffuse, Color(0.45f * s), "diffuse");
    expectColor(b->primary, Color(0.18f * s), "primary");
    expectColor(b->secondary, Color(0.036f * s), "secondary: the transmission squared");
    expectColor(b->transmission, Color(0.18f * s), "transmission");
    expectColor(b->total, Color((0.45f + 0.18f + 0.036f + 0.18f) * s), "total");
    EXPECT_NEAR(b->probDiffuse, 0.5319f, 1e-4f);
    EXPECT_NEAR(b->probPrimary, 0.2128f, 1e-4f);
    EXPECT_NEAR(b->probSecondary, 0.0426f, 1e-4f);
    EXPECT_NEAR(b->probTransmission, 0.2128f, 1e-4f);
    EXPECT_NEAR(b->primaryWidth, c.widths[0], 1e-6f);
    EXPECT_NEAR(b->secondaryWidth, c.widths[1], 1e-6f);
    EXPECT_NEAR(b->transLengthWidth, c.widths[2], 1e-6f);
    EXPECT_NEAR(b->transWidthWidth, c.widths[3], 1e-6f);
    EXPECT_EQ(b->useIrradianceMap(), 3);
    d.m.giveBack(d.rc, b);
  }
}

// simplify_for_gi folds the highlights and a share of the transmission into
// the diffuse lobe after the first diffuse bounce, before the energy limit.
TEST(BRDFHair3SetUp, SimplifiedForGI) {
  struct Case {
    const char* what;
    int giDepth;
    unsigned rayFlags;
    float diffuse, primary;
  };
  // Depth 1: widths 0.28, f = 0.28^2; 0.5 + 0.2 + 0.04 + 0.2 * 0.5 * f, then x 0.9.
  const float folded = (0.5f + 0.2f + 0.04f + 0.1f * 0.28f * 0.28f) * 0.9f;
  const Case cases[] = {{"the camera's hit keeps its lobes", 0, 0, 0.45f, 0.18f},
                        {"one bounce on: folded", 1, 0, folded, 0},
                        {"folded on a GI ray, under 0.9 already", 1, rayFlagGI, folded, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefaultsOnGrey d;
    auto* b = d.take(c.giDepth, c.rayFlags, true);
    ASSERT_NE(b, nullptr);
    expectColor(b->diffuse, Color(c.diffuse), "diffuse");
    expectColor(b->primary, Color(c.primary), "primary");
    EXPECT_EQ(b->useIrradianceMap(), 2);
    d.m.giveBack(d.rc, b);
  }
}

TEST(BRDFHair3SetUp, HairDataTexturesAndSwitches) {
  TestTexture red{AColor(Color(1, 0, 0), 1)}, half{AColor(Color(0.5f), 1)}, big{2.0f}, glossy{1.5f};
  TestTexture green{AColor(Color(0, 0.6f, 0), 1)};
  struct Case {
    const char* what;
    bool hairData;
    bool diffuseTex, transparencyTex, lockOff;
    int opaqueShadows, opaqueGI;
    unsigned rayFlags;
    Vector normal;
    Color diffuse, transparency, secondary;
    Vector strand;
  };
  const Vector tilted = normalize(Vector(0.6f, 0, 0.8f));
  const Case cases[] = {
      {"no hair data: black, clear, the z axis across the normal", false, false, false, false, 0, 0, 0, tilted,
       Color(0.0f), Color(0.0f), Color(0.0f), normalize(Vector(-0.48f, 0, 0.36f))},
      {"no hair data, normal along z: the zero direction", false, false, false, false, 0, 0, 0, Vector(0, 0, 1),
       Color(0.0f), Color(0.0f), Color(0.0f), Vector(0, 0, 0)},
      {"the diffuse texture overrides the strand, times its amount (clamped)", true, true, false, false, 0, 0, 0,
       Vector(0, 0, 1), Color(1, 0, 0), Color(0.0f), Color(0.0f), Vector(1, 0, 0)},
      {"the transparency texture overrides the strand's", true, false, true, false, 0, 0, 0, Vector(0, 0, 1),
       Color(0.1f), Color(0.5f), Color(0.0f), Vector(1, 0, 0)},
      {"opaque for shadows", true, false, true, false, 1, 0, rayFlagShadow, Vector(0, 0, 1), Color(0.2f),
       Color(0.0f), Color(0.0f), Vector(1, 0, 0)},
      {"opaque for shadows, not for a ray that sees light surfaces opaque", true, false, true, false, 1, 0,
       rayFlagShadow | rayFlagNoTransparency, Vector(0, 0, 1), Color(0.1f), Color(0.5f), Color(0.0f),
       Vector(1, 0, 0)},
      {"opaque for GI", true, false, true, false, 0, 1, rayFlagGI, Vector(0, 0, 1), Color(0.2f), Color(0.0f),
       Color(0.0f), Vector(1, 0, 0)},
      {"the secondary colour unlocked", true, false, false, true, 0, 0, 0, Vector(0, 0, 1), Color(0.2f),
       Color(0.0f), Color(0, 0.6f, 0), Vector(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedBRDF m("tesk_BRDFHair", "BRDFHair3");
    ASSERT_TRUE(m.ok());
    if (c.diffuseTex) {
      m.set("diffuse_color", &red);
      m.set("diffuse_amount", &big);
    }
    if (c.transparencyTex) m.set("transparency", &half);
    m.set("secondary_specular", &green);
    m.set("secondary_lock_to_transmission", !c.lockOff);
    m.set("opaque_for_shadows", c.opaqueShadows != 0);
    m.set("opaque_for_gi", c.opaqueGI != 0);
    m.set("primary_glossiness", &glossy);
    m.frame();
    FixedHairShadeData hair({0.2f, 0.2f, 0.2f}, {0, 0, 0}, Vector(1, 0, 0));
    ShadingTestContext rc = hairContext(c.hairData ? &hair : nullptr);
    rc.rayresult.normal = c.normal;
    rc.rayFlags = c.rayFlags;
    auto* b = m.take<MaxHairBSDF>(rc);
    ASSERT_NE(b, nullptr);
    // Without overall_color the overall colour is white; without the
    // colour textures the lobes are black.
    expectColor(b->diffuse, c.diffuse, "diffuse");
    expectColor(b->transparency, c.transparency, "transparency");
    expectColor(b->secondary, c.secondary, "secondary");
    expectColor(b->primary, Color(0.0f), "primary");
    EXPECT_NEAR(b->strandDir.x, c.strand.x, 1e-6f);
    EXPECT_NEAR(b->strandDir.y, c.strand.y, 1e-6f);
    EXPECT_NEAR(b->strandDir.z, c.strand.z, 1e-6f);
    // A glossiness above 0.999 is 0.999; one without a texture is 0.
    EXPECT_NEAR(b->primaryWidth, 1 - 0.999f, 1e-6f);
    EXPECT_EQ(b->secondaryWidth, 1.0f);
    m.giveBack(rc, b);
  }
}

// A strand along z seen along D, with the plug-in's tables.
struct Strand {
  HairLobeTable specular, transmission, diffuse;
  Strand() {
    specular.buildSpecular();
    transmission.buildTransmission();
    diffuse.buildDiffuse();
  }
  MaxHairInputs inputs(const Color& d, const Color& p, const Color& s, const Color& t) {
    MaxHairInputs in;
    in.overall = Color(1.0f);
    in.primary = p;
    in.secondary = s;
    in.transmission = t;
    in.secondaryLockToTransmission = 0;
    in.primaryGlossiness = 0.8f;
    in.secondaryGlossiness = 0.5f;
    in.transmissionGlossinessLength = 0.7f;
    in.transmissionGlossinessWidth = 0.6f;
    in.specularTable = &specular;
    in.transmissionTable = &transmission;
    in.diffuseTable = &diffuse;
    diffuseColor = d;
    return in;
  }
  MaxHairBSDF bsdf(ShadingTestContext& rc, const MaxHairInputs& in) {
    HairHitData hit;
    hit.color = Vector(diffuseColor.r, diffuseColor.g, diffuseColor.b);
    hit.transparency = Vector(0, 0, 0);
    hit.direction = Vector(0, 0, 1);
    MaxHairBSDF b;
    b.init(rc, hit, in);
    b.pass = Color(1.0f);
    b.weightLights = 0;
    return b;
  }
  Color diffuseColor;
};

Strand& sharedStrand() {
  static Strand s;
  return s;
}

// The BSDF's eval of L alone (light 1, the normal along L so that no
// direction is cut off).
Color evalAlone(MaxHairBSDF& b, ShadingTestContext& rc, const Vector& L) {
  rc.rayresult.normal = L;
  Color light(1.0f), orig(1.0f);
  return b.eval(rc, L, light, orig, 1, evalFlagSpecular);
}

const Vector views[] = {normalize(Vector(1, 0, -0.3f)), normalize(Vector(-0.4f, 0.7f, 0.5f)),
                        normalize(Vector(0.2f, -0.3f, -0.9f))};

// Each lobe alone: the ray weight is twice its eval over its probability
// value, which is the lobe's probability of the direction.
TEST(MaxHairBSDF, SampledWeightIsTwiceEvalOverProbability) {
  struct Case {
    const char* what;
    Color d, p, s, t;
    float (MaxHairBSDF::*pdf)(const Vector&) const;
  };
  const Color w(1.0f), k(0.0f);
  const Case cases[] = {{"diffuse", w, k, k, k, &MaxHairBSDF::diffusePdf},
                        {"primary", k, w, k, k, &MaxHairBSDF::primaryPdf},
                        {"secondary", k, k, w, k, &MaxHairBSDF::secondaryPdf},
                        {"transmission", k, k, k, w, &MaxHairBSDF::transmissionPdf}};
  for (const Case& c : cases)
    for (const Vector& view : views) {
      SCOPED_TRACE(testing::Message() << c.what << ", view " << view.x << " " << view.y << " " << view.z);
      ShadingTestContext rc;
      rc.rayDir = view;
      MaxHairBSDF b = sharedStrand().bsdf(rc, sharedStrand().inputs(c.d, c.p, c.s, c.t));
      int checked = 0;
      for (int i = 0; i < 200; i++) {
        ShadingTestContext child(i + 3);
        const float u = float(rc.next());
        ASSERT_EQ(b.setupContext(rc, child, u, 0), 1.0f);
        const Vector L = child.rayDir;
        const float q = child.sampleProbability;
        // Skip directions on a table bin's edge, where the draw's bin and
        // the direction's may differ by rounding.
        const float t49 = (L.z * 0.5f + 0.5f) * 49;
        if (q < 1e-3f || std::fabs(t49 - std::round(t49)) < 1e-3f) continue;
        checked++;
        EXPECT_NEAR((b.*c.pdf)(L), q, 1e-4f * std::max(1.0f, q)) << i;
        const Color e = evalAlone(b, rc, L);
        EXPECT_NEAR(child.rayWeight.r, 2 * e.r / q, 1e-4f * std::max(1.0f, child.rayWeight.r)) << i;
        // Traced through the core, the colour multiplier undoes the total.
        EXPECT_NEAR(child.colorMultiplier.r * b.total.r, child.rayWeight.r, 1e-5f * std::max(1.0f, child.rayWeight.r));
        EXPECT_EQ(child.rayMin, 0);
        EXPECT_EQ(child.rayMax, 1e18);
      }
      EXPECT_GT(checked, 150);
    }
}

// The four-lobe mixture: directions drawn by setupContext against the sum
// of the lobes' probabilities weighted by their selection probabilities.
TEST(MaxHairBSDF, MixtureFollowsItsProbability) {
  for (const Vector& view : views) {
    SCOPED_TRACE(testing::Message() << "view " << view.x << " " << view.y << " " << view.z);
    ShadingTestContext rc;
    rc.rayDir = view;
    MaxHairBSDF b = sharedStrand().bsdf(
        rc, sharedStrand().inputs(Color(0.3f), Color(0.25f, 0.2f, 0.2f), Color(0.15f), Color(0.3f, 0.2f, 0.1f)));
    // The table's 49 bins in z, so that the density is smooth in each cell.
    ChiSquare::SphereHistogram h(49, 48);
    for (int i = 0; i < 20000; i++) {
      ShadingTestContext child(i + 7);
      if (b.setupContext(rc, child, float(rc.next()), 0) == 1) h.add(child.rayDir);
    }
    const auto density = [&](const Vector& L) {
      return (b.probDiffuse * b.diffusePdf(L) + b.probPrimary * b.primaryPdf(L) +
              b.probSecondary * b.secondaryPdf(L) + b.probTransmission * b.transmissionPdf(L)) /
             (2 * pi);
    };
    const ChiSquare::Result r = h.test(density, 2);
    EXPECT_NEAR(r.expectedMass, 1, 2e-3);
    EXPECT_GT(r.pValue, 1e-3) << r.details;
  }
  // All colours black: nothing is drawn and the new context stays as it was.
  ShadingTestContext rc;
  MaxHairBSDF b = sharedStrand().bsdf(rc, sharedStrand().inputs(Color(0.0f), Color(0.0f), Color(0.0f), Color(0.0f)));
  ShadingTestContext child;
  const Vector before = child.rayDir;
  EXPECT_EQ(b.setupContext(rc, child, 0.3f, 0), 0.0f);
  EXPECT_EQ(child.rayDir, before);
  expectColor(evalAlone(b, rc, normalize(Vector(1, 1, 0))), Color(0.0f), "black eval");
}

// (1 / pi) times the integral of eval over the sphere on a grid about the
// strand, light 1, nothing cut off by the normal.
double albedo(MaxHairBSDF& b, ShadingTestContext& rc) {
  constexpr int nt = 16, np = 32;
  double sum = 0;
  for (int i = 0; i < nt; i++) {
    const double t = -pi / 2 + (i + 0.5) * pi / nt;
    for (int j = 0; j < np; j++) {
      const double p = (j + 0.5) * 2 * pi / np;
      const Vector L(float(std::cos(t) * std::cos(p)), float(std::cos(t) * std::sin(p)), float(std::sin(t)));
      sum += evalAlone(b, rc, L).r * std::cos(t);
    }
  }
  return sum * (pi / nt) * (2 * pi / np) / pi;
}

// The directional albedo of each lobe at full strength and of all four,
// for 1000 views spread over the sphere, stays at most 1 (within the grid's
// and the normalisation directions' error: 1.5% on the sharpest lobe at the
// last bucket before the strand, 1% elsewhere). The lobes are normalised at the
// view bucket below |D.T|; up to |D.T| = 0.8 that costs little, but
// between the buckets nearer the strand a lobe grows faster than its
// bucket's normalisation (up to a third more at |D.T| = 0.999), so there
// the views are taken at the buckets' own values.
TEST(MaxHairBSDF, DirectionalAlbedoStaysAtMostOne) {
  struct Case {
    const char* what;
    Color d, p, s, t;
  };
  const Color w(1.0f), k(0.0f);
  const Case cases[] = {{"diffuse", w, k, k, k},     {"primary", k, w, k, k}, {"secondary", k, k, w, k},
                        {"transmission", k, k, k, w}, {"all four", Color(0.25f), Color(0.25f), Color(0.25f), Color(0.25f)}};
  constexpr int views = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double worst = 0, least = 2;
    for (int v = 0; v < views; v++) {
      // A Fibonacci lattice, its z snapped to a bucket beyond 0.8.
      double z = 1 - (v + 0.5) * 2 / views;
      if (std::fabs(z) > 0.8) z = std::copysign(std::floor(std::fabs(z) * 49) / 49, z);
      const double r = std::sqrt(1 - z * z), a = v * pi * (3 - std::sqrt(5.0));
      ShadingTestContext rc;
      rc.rayDir = Vector(float(r * std::cos(a)), float(r * std::sin(a)), float(z));
      MaxHairBSDF b = sharedStrand().bsdf(rc, sharedStrand().inputs(c.d, c.p, c.s, c.t));
      const double e = albedo(b, rc);
      worst = std::max(worst, e);
      least = std::min(least, e);
    }
    EXPECT_LE(worst, 1.015);
    EXPECT_GT(least, 0.9);
  }
}

struct RecordingWriter : RenderChannelWriter {
  struct Write {
    int channel;
    Color value;
    bool extra;
  };
  std::vector<Write> writes;
  bool ratio = true;
  void writeChannel(int channel, const Color& value) override { writes.push_back({channel, value, false}); }
  void writeChannelExtra(int channel, const Color& value) override { writes.push_back({channel, value, true}); }
  bool collectsChannel(int channel) const override { return channel != 128 || ratio; }
};

TEST(MaxHairBSDF, RenderChannelsInTheirOrder) {
  struct Case {
    const char* what;
    bool ratio;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"with the shadow ratio", true, {111, 112, 110, 129, 130, 107, 108, 106, 105, 128, 128, 101, 121, 103, 120, 119, 102, 118}},
      {"without it", false, {111, 112, 110, 129, 130, 107, 108, 106, 105, 101, 121, 103, 120, 119, 102, 118}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWriter out;
    out.ratio = c.ratio;
    ShadingTestContext rc;
    rc.rayDir = views[0];
    rc.channels = &out;
    rc.channelFlags = channelFlagAllChannels;
    rc.diffuseLighting = Color(0.5f);
    MaxHairBSDF b = sharedStrand().bsdf(rc, sharedStrand().inputs(Color(0.4f), Color(0.2f), Color(0.1f), Color(0.2f)));
    ASSERT_TRUE(b.channelsOn);
    // One light, half of it shadowed.
    const Vector L = normalize(Vector(-1, 0.2f, 0.3f));
    rc.rayresult.normal = L;
    Color light(0.5f), orig(1.0f);
    EXPECT_GT(b.eval(rc, L, light, orig, 1, evalFlagSpecular).r, 0.0f);
    b.lightFinished(1);
    b.traceForward(rc, 1);
    expectColor(rc.mtlresult.color, b.total * 0.5f, "result: G times total");
    std::vector<int> order;
    for (const auto& w : out.writes) order.push_back(w.channel);
    EXPECT_EQ(order, c.order);
    for (const auto& w : out.writes) {
      if (w.channel == 101) expectColor(w.value, b.diffuse - b.total * 2, "101: negative as it stands");
      if (w.channel == 110) expectColor(w.value, Color(0.5f), "110: G");
      if (w.channel == 112) EXPECT_GT(w.value.r, 0.0f);
      if (w.channel == 121) EXPECT_GE(w.value.r, 0.5f);
    }
    EXPECT_LT(b.diffuse.r - 2 * b.total.r, 0.0f);
  }
}

TEST(BRDFHair3SetUp, GlossinessThatIsNotFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const char* parameter : {"primary_glossiness", "transmission_glossiness_width"}) {
    SCOPED_TRACE(parameter);
    LoadedBRDF m("tesk_BRDFHair", "BRDFHair3");
    ASSERT_TRUE(m.ok());
    TestTexture grey{AColor(Color(0.2f), 1)};
    m.set("primary_specular", &grey);
    m.set("transmission", &grey);
    m.set(parameter, nan);
    m.frame();
    m.frame();
    const auto messages = m.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("BRDFHair31"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(parameter), std::string::npos) << messages[0];
    FixedHairShadeData hair({1, 1, 1}, {0, 0, 0}, Vector(1, 0, 0));
    ShadingTestContext rc = hairContext(&hair, normalize(Vector(0.3f, -0.2f, -1)));
    auto* b = m.take<MaxHairBSDF>(rc);
    ASSERT_NE(b, nullptr);
    BRDFSampler* brdf = b->getBRDF(bsdfSideFront);
    for (const Vector& L : {normalize(Vector(0.2f, 0.5f, 1)), normalize(Vector(-0.7f, 0.1f, 0.3f))}) {
      Color light(1.0f), orig(1.0f);
      const Color r = brdf->eval(rc, L, light, orig, 1, evalFlagSpecular);
      EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.g) && std::isfinite(r.b));
      EXPECT_GT(r.r, 0.0f);
    }
    m.giveBack(rc, b);
  }
}

// The rest of the BSDF's small contract: a light below the normal, the
// continuation modes, the GI ray distance, u = 1, the sides' transparency.
TEST(MaxHairBSDF, SmallCases) {
  ShadingTestContext rc;
  rc.rayDir = views[1];
  MaxHairBSDF b = sharedStrand().bsdf(rc, sharedStrand().inputs(Color(0.3f), Color(0.2f), Color(0.1f), Color(0.2f)));
  {
    SCOPED_TRACE("a light below the normal: black, the light colours untouched");
    Color light(0.7f), orig(0.9f);
    b.pass = Color(0.5f);
    rc.rayresult.normal = Vector(0, 0, 1);
    expectColor(b.eval(rc, Vector(0, 0.6f, -0.8f), light, orig, 1, evalFlagSpecular), Color(0.0f), "eval");
    expectColor(light, Color(0.7f), "light");
    expectColor(orig, Color(0.9f), "original light");
    b.pass = Color(1.0f);
  }
  {
    SCOPED_TRACE("a camera ray's diffuse-only evaluation is black; a GI ray's is not");
    const Vector L = normalize(Vector(1, 1, 0.2f));
    rc.rayresult.normal = L;
    Color light(1.0f), orig(1.0f);
    EXPECT_EQ(b.eval(rc, L, light, orig, 1, evalFlagDiffuse).r, 0.0f);
    rc.rayFlags = rayFlagGI;
    EXPECT_GT(b.eval(rc, L, light, orig, 1, evalFlagDiffuse).r, 0.0f);
    rc.rayFlags = 0;
  }
  {
    SCOPED_TRACE("continuation only for mode 2, with the total as filter");
    int stream = 0;
    EXPECT_EQ(b.getNewContext(rc, stream, 0), nullptr);
    EXPECT_EQ(b.getNewContext(rc, stream, 1), nullptr);
    TeskContext* child = b.getNewContext(rc, stream, 2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->rayFlags, 0x8210u);
    EXPECT_EQ(child->rayType, rayKindGlossy);
    expectColor(rc.children.back().spawnFilter, b.total, "filter");
  }
  {
    SCOPED_TRACE("the GI ray distance limits the continuation");
    TeskRenderer renderer;
    renderer.getSequenceData().gi.rayDistanceOn = 1;
    renderer.getSequenceData().gi.rayDistance = 250;
    rc.renderer = &renderer;
    ShadingTestContext child(9);
    ASSERT_EQ(b.setupContext(rc, child, 0.4f, 0), 1.0f);
    EXPECT_EQ(child.rayMax, 250.0);
    renderer.getSequenceData().gi.rayDistanceOn = 0;
    ASSERT_EQ(b.setupContext(rc, child, 0.4f, 0), 1.0f);
    EXPECT_EQ(child.rayMax, 1e18);
    rc.renderer = nullptr;
  }
  {
    SCOPED_TRACE("u of 1 counts as 0");
    ShadingTestContext c1(5), c0(5);
    b.setupContext(rc, c1, 1, 0);
    b.setupContext(rc, c0, 0, 0);
    EXPECT_EQ(c1.rayDir, c0.rayDir);
  }
  {
    SCOPED_TRACE("transparency 1: 1 on both sides; 0: 0.5 in front, 0 behind");
    for (float t : {1.0f, 0.0f}) {
      b.transparency = Color(t);
      expectColor(b.getBRDF(bsdfSideFront)->getTransparency(rc), Color(t == 1 ? 1 : 0.5f), "front");
      expectColor(b.getBRDF(bsdfSideBack)->getTransparency(rc), Color(t), "back");
    }
  }
}

}  // namespace
