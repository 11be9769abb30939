// The set-up of the BSDF at a shading point through the loaded library, case
// by case over the three plug-ins: shadow rays (colour and glossiness
// textures skipped, transparency read), transparency and its clamp,
// trace_reflections off, sample count, anisotropy and its rotation, the
// mirror beyond |anisotropy| 1, Blinn's linear workflow, the alpha mode,
// sides and depth, dim distance, the caustics multiplier of the hit's
// surface properties, and each switch of the renderer turning its part off.
#include "shading/materials/brdfglossy/tests/LoadedGlossy.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;
using namespace TUtils::GlossyTest;
using TUtils::Testing::CausticsShadeData;
using TUtils::Testing::expectColor;

namespace {

// One set is made for each run of a case, so the `evaluations` counters that the expectations read
// start afresh. Only the textures a case hands to the plug-in take part; the others lie idle.
struct Textures {
  TestTexture color{AColor(Color(0.25f), 1)}, transparency{AColor(Color(0.5f), 1)};
  TestTexture hilight{0.5f}, reflection{0.5f}, anisotropy{0.5f}, rotation{0.25f};
};

// One row of the table below. A row runs in the order params, frame begin, context, set-up,
// expect: parameters and renderer switches must be in place before the frame begins, while the
// context belongs to the single ray that is shaded afterwards.
struct Case {
  const char* label;
  const char* type;
  // Also receives the sequence data, so that a row can change the renderer's switches and not just
  // the plug-in's parameters.
  std::function<void(LoadedGlossy&, Textures&, TeskSequenceData&)> params;
  // The loop tests this before the call, since calling an empty std::function throws.
  std::function<void(ShadingTestContext&)> context;  // may be empty
  // Receives the textures as well as the BSDF, because some rows check how often a texture was
  // evaluated and not only what came out.
  std::function<void(const GlossyBSDF&, const Textures&)> expect;
  // Stands last with a default, so that a row that needs no request flags can leave it out.
  int flags = 0;
};

// For rows that test the plug-in's defaults, or only a change of the ray.
void none(LoadedGlossy&, Textures&, TeskSequenceData&) {}
// The plug-in is given pointers into `t`, so `t` has to live until the BSDF has been set up. Each
// texture value differs from the plain default it replaces, so a result shows whether the texture
// or the default was used.
void allTextures(LoadedGlossy& m, Textures& t, TeskSequenceData&) {
  m.set("color_tex", &t.color);
  m.set("transparency_tex", &t.transparency);
  m.set("hilightGlossiness_tex", &t.hilight);
  m.set("reflectionGlossiness_tex", &t.reflection);
  m.set("anisotropy", &t.anisotropy);
  m.set("anisotropy_rotation", &t.rotation);
}

// Each row names only what it changes; everything else keeps the plug-in's, the renderer's or the
// test context's default. A `{}` in the fourth place is an empty context function.
const Case cases[] = {
    {"defaults: Blinn", "BRDFBlinn", none, {},
     [](const GlossyBSDF& b, const Textures&) {
       expectColor(b.filterColor, Color(1.0f), "filter");
       expectColor(b.transmissionColor, Color(0.0f), "transmission");
       EXPECT_EQ(b.subdivs, 64) << "subdivs 8 squared";
       EXPECT_EQ(b.noReflection, 0);
       EXPECT_EQ(b.sideSelect, 1);
       EXPECT_EQ(b.traceOn, 1);
       EXPECT_EQ(b.reflectBelow, 1);
       EXPECT_EQ(b.giFlagsMode, 1);
       EXPECT_FLOAT_EQ(b.cutoff, 0.01f);
       EXPECT_EQ(b.maxDepth, 5);
       EXPECT_EQ(b.distanceLimit, 0);
       EXPECT_EQ(b.glossyMap, nullptr);
       // Blinn turns glossiness into a cosine exponent. For the default 0.8 this is 1 / 0.2^3.5 -
       // 1, about 278.5.
       EXPECT_FLOAT_EQ(b.hilightParam, 1 / std::pow(0.2f, 3.5f) - 1);
       EXPECT_EQ(b.anisotropyAxis, Vector(0, 0, 1));
     }},
    {"defaults: Cook-Torrance converts (1 - g)^2", "BRDFCookTorrance", none, {},
     [](const GlossyBSDF& b, const Textures&) {
       // The default glossiness 0.8 gives (1 - 0.8)^2 = 0.04. The comparison has a tolerance
       // because 1 - 0.8 is not exact in single precision.
       EXPECT_NEAR(b.hilightParam, 0.04f, 1e-6f);
       EXPECT_NEAR(b.samplingParam, 0.04f, 1e-6f);
     }},
    {"one-sided request", "BRDFWard", none, {},
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.sideSelect, 0); }, bsdfFlagOneSided},
    {"textures on a camera ray", "BRDFWard", allTextures, {},
     [](const GlossyBSDF& b, const Textures& t) {
       expectColor(b.filterColor, Color(0.125f), "0.25 x (1 - 0.5)");
       expectColor(b.transmissionColor, Color(0.5f), "transmission");
       EXPECT_NEAR(b.samplingParam, 0.25f, 1e-6f) << "Ward (1 - 0.5)^2";
       EXPECT_FLOAT_EQ(b.anisotropy, 0.5f);
       // A quarter turn in radians: 0.25 x 2 pi = pi / 2.
       EXPECT_FLOAT_EQ(b.rotation, 1.5707964f) << "rotation 0.25 of a turn";
       // The colour texture is evaluated once for the whole set-up, however many fields depend on
       // it.
       EXPECT_EQ(t.color.evaluations, 1);
     }},
    {"shadow ray: colour, glossiness and (Ward) anisotropy textures skipped", "BRDFWard", allTextures,
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagShadow; },
     [](const GlossyBSDF& b, const Textures& t) {
       // The counters prove that the textures were skipped, which the resulting values alone could
       // not: a texture may be evaluated and its value then dropped.
       EXPECT_EQ(t.color.evaluations, 0);
       EXPECT_EQ(t.hilight.evaluations, 0);
       EXPECT_EQ(t.reflection.evaluations, 0);
       EXPECT_EQ(t.anisotropy.evaluations, 0);
       // Transparency is still needed on a shadow ray, as it decides how much light passes
       // through.
       EXPECT_EQ(t.transparency.evaluations, 1);
       expectColor(b.transmissionColor, Color(0.5f), "transmission");
       expectColor(b.filterColor, Color(0.5f), "white x (1 - 0.5)");
       EXPECT_EQ(b.anisotropy, 0);
       // 0.04 comes from the default glossiness 0.8. Had the texture's 0.5 been used, the result
       // would be 0.25, as in the camera-ray row above.
       EXPECT_NEAR(b.samplingParam, 0.04f, 1e-6f);
     }},
    {"shadow ray: Blinn reads anisotropy on every ray", "BRDFBlinn", allTextures,
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagShadow; },
     [](const GlossyBSDF& b, const Textures& t) {
       // Differs from the Ward row above, where the same ray leaves anisotropy unread. The colour
       // texture is skipped for both.
       EXPECT_EQ(t.anisotropy.evaluations, 1);
       EXPECT_EQ(t.rotation.evaluations, 1);
       EXPECT_EQ(t.color.evaluations, 0);
       EXPECT_FLOAT_EQ(b.anisotropy, 0.5f);
     }},
    {"anisotropy 1: both lobes mirrors, stored anisotropy 0", "BRDFCookTorrance",
     [](LoadedGlossy& m, Textures& t, TeskSequenceData&) {
       t.anisotropy.value = 1;
       m.set("anisotropy", &t.anisotropy);
     },
     {},
     [](const GlossyBSDF& b, const Textures&) {
       // -1 marks a mirror in both parameters. An anisotropy of exactly 1 already counts, so the
       // limit itself belongs to the mirror range.
       EXPECT_EQ(b.hilightParam, -1);
       EXPECT_EQ(b.samplingParam, -1);
       EXPECT_EQ(b.anisotropy, 0);
     }},
    {"transparency 0.5", "BRDFBlinn", [](LoadedGlossy& m, Textures&, TeskSequenceData&) {
       m.set("transparency", Color(0.5f));
     }, {},
     [](const GlossyBSDF& b, const Textures&) { expectColor(b.filterColor, Color(0.5f), "filter"); }},
    {"transparency 2 clamps to 1: black reflection", "BRDFBlinn",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) { m.set("transparency", Color(2.0f)); }, {},
     [](const GlossyBSDF& b, const Textures&) {
       // The reflection is weighted by 1 - transparency. Without the clamp a transparency of 2
       // would give 1 - 2 = -1, a negative filter.
       expectColor(b.filterColor, Color(0.0f), "filter");
       expectColor(b.transmissionColor, Color(1.0f), "transmission");
     }},
    {"trace_reflections off: white transmission, the colour kept", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) {
       m.set("trace_reflections", TeskParamValue::ofBool(false));
       m.set("color", Color(0.6f));
       m.set("transparency", Color(0.5f));
     },
     {},
     [](const GlossyBSDF& b, const Textures&) {
       // The white transmission is not taken from the transparency parameter, which is 0.5 here.
       // The filter still is: 0.6 x (1 - 0.5) = 0.3.
       expectColor(b.transmissionColor, Color(1.0f), "transmission");
       expectColor(b.filterColor, Color(0.3f), "filter");
       EXPECT_EQ(b.traceOn, 0);
     }},
    {"Blinn linear workflow: 0.5^2.2", "BRDFBlinn",
     [](LoadedGlossy& m, Textures&, TeskSequenceData& s) {
       // Both the switch and the gamma are set, and the colour 0.5 becomes 0.5^2.2, about 0.2176.
       // The Ward row that follows uses the same settings and must keep 0.5.
       s.colorMapping.linearWorkflow = 1;
       s.colorMapping.gamma = 2.2f;
       m.set("color", Color(0.5f));
     },
     {}, [](const GlossyBSDF& b, const Textures&) { EXPECT_NEAR(b.filterColor.r, 0.2176376f, 1e-6f); }},
    {"Ward ignores the linear workflow", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData& s) {
       s.colorMapping.linearWorkflow = 1;
       s.colorMapping.gamma = 2.2f;
       m.set("color", Color(0.5f));
     },
     {}, [](const GlossyBSDF& b, const Textures&) { EXPECT_FLOAT_EQ(b.filterColor.r, 0.5f); }},
    {"Blinn passes affect_alpha", "BRDFBlinn",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) { m.set("affect_alpha", 2); }, {},
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.alphaMode, 2); }},
    {"Ward gives alpha mode 0 whatever affect_alpha holds", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) { m.set("affect_alpha", 2); }, {},
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.alphaMode, 0); }},
    {"glossy switch off: reflection a mirror, highlight kept", "BRDFBlinn",
     [](LoadedGlossy&, Textures&, TeskSequenceData& s) { s.options.mtlGlossy = 0; }, {},
     [](const GlossyBSDF& b, const Textures&) {
       // Only the traced reflection turns into a mirror (-1); the highlight keeps its positive
       // exponent, so the two parameters must not be derived from one another.
       EXPECT_EQ(b.samplingParam, -1);
       EXPECT_GT(b.hilightParam, 0);
     }},
    {"reflection switch off: disabled", "BRDFBlinn",
     [](LoadedGlossy&, Textures&, TeskSequenceData& s) { s.options.mtlReflectionRefraction = 0; }, {},
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.noReflection, 1); }},
    {"depth-limit switch: the global depth", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData& s) {
       // The plug-in's own depth of 9 has to lose against the global 2, which shows that the limit
       // replaces it.
       m.set("trace_depth", 9);
       s.options.mtlLimitDepth = 1;
       s.options.mtlMaxDepth = 2;
     },
     [](ShadingTestContext& rc) { rc.rayDepth = 2; },
     [](const GlossyBSDF& b, const Textures&) {
       EXPECT_EQ(b.maxDepth, 2);
       // The ray's depth equals the limit: reflection stops on reaching the limit, not one bounce
       // later.
       EXPECT_EQ(b.noReflection, 1);
     }},
    {"trace_depth 3 at depth 3: disabled", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) { m.set("trace_depth", 3); },
     [](ShadingTestContext& rc) { rc.rayDepth = 3; },
     [](const GlossyBSDF& b, const Textures&) {
       EXPECT_EQ(b.maxDepth, 3);
       EXPECT_EQ(b.noReflection, 1);
     }},
    {"reflective-caustics switch off: disabled for GI rays", "BRDFCookTorrance", none,
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagGI; },
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.noReflection, 1); }},
    {"reflective-caustics switch on: GI rays reflect", "BRDFCookTorrance",
     [](LoadedGlossy&, Textures&, TeskSequenceData& s) { s.gi.reflectCaustics = 1; },
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagGI; },
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.noReflection, 0); }},
    {"back-side hit without back_side: disabled", "BRDFBlinn", none,
     [](ShadingTestContext& rc) { rc.lookAlong(normalize(Vector(0.3f, 0.1f, 1))); },
     [](const GlossyBSDF& b, const Textures&) {
       // The ray now travels towards +z and so meets the surface from behind. `backSide` is
       // recorded even though the reflection is disabled.
       EXPECT_EQ(b.noReflection, 1);
       EXPECT_EQ(b.backSide, 1);
     }},
    {"back-side hit with back_side: both normals negated", "BRDFBlinn",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) { m.set("back_side", TeskParamValue::ofBool(true)); },
     [](ShadingTestContext& rc) { rc.lookAlong(normalize(Vector(0.3f, 0.1f, 1))); },
     [](const GlossyBSDF& b, const Textures&) {
       EXPECT_EQ(b.noReflection, 0);
       // The frame's axis has to turn with both normals, or directions would be built on the side
       // away from the viewer.
       EXPECT_EQ(b.normal, Vector(0, 0, -1));
       EXPECT_EQ(b.gnormal, Vector(0, 0, -1));
       EXPECT_EQ(b.frameW, Vector(0, 0, -1));
     }},
    {"dim distance on", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) {
       m.set("reflect_dim_distance_on", TeskParamValue::ofBool(true));
       m.set("reflect_dim_distance", 7.0f);
       m.set("reflect_dim_distance_falloff", 0.25f);
     },
     {},
     [](const GlossyBSDF& b, const Textures&) {
       EXPECT_EQ(b.distanceLimit, 1);
       EXPECT_EQ(b.maxDistance, 7);
       EXPECT_EQ(b.falloff, 0.25f);
     }},
    {"dim distance off whatever the distance", "BRDFWard",
     [](LoadedGlossy& m, Textures&, TeskSequenceData&) { m.set("reflect_dim_distance", 7.0f); }, {},
     [](const GlossyBSDF& b, const Textures&) { EXPECT_EQ(b.distanceLimit, 0); }},
};

// Runs each row on a plug-in, textures and context of its own, so no setting or counter leaks from
// one row into the next.
TEST(GlossySetUpTest, Cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedGlossy m(c.type);
    ASSERT_TRUE(m.ok());
    Textures t;
    c.params(m, t, m.renderer.getSequenceData());
    m.frame();
    ShadingTestContext rc;
    // The usual ray comes from the front, slightly tilted. The row's context function runs after
    // this, so that it can point the ray elsewhere.
    rc.lookAlong(normalize(Vector(0.3f, 0.1f, -1)));
    if (c.context) c.context(rc);
    GlossyBSDF* b = m.take(rc, c.flags);
    ASSERT_NE(b, nullptr);
    c.expect(*b, t);
    // The BSDF is borrowed from a pool and goes back only after the expectations have read it.
    m.giveBack(rc, b);
  }
}

// A caustics ray on a hit whose shade data answers surface properties: the
// reflection colour times the caustics multiplier; no properties, no change.
TEST(GlossySetUpTest, CausticsMultiplierOfTheSurfaceProperties) {
  // Three set-ups on one plug-in and one context, with a single condition changed between them, so
  // that a difference in the filter can come from that condition alone.
  LoadedGlossy m("BRDFBlinn");
  ASSERT_TRUE(m.ok());
  m.frame();
  CausticsShadeData shade;
  // Any value other than 1 would do; it must differ from the unchanged white filter to show up.
  shade.part.properties.generateCaustics = 0.25f;
  ShadingTestContext rc;
  rc.rayresult.shadeData = &shade;
  GlossyBSDF* b = m.take(rc);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->filterColor.r, 1) << "not a caustics ray";
  m.giveBack(rc, b);
  rc.rayFlags |= rayFlagCaustics;
  b = m.take(rc);
  EXPECT_FLOAT_EQ(b->filterColor.r, 0.25f);
  m.giveBack(rc, b);
  // The caustics flag stays set here, so this checks the hit without shade data and not the ray
  // type.
  rc.rayresult.shadeData = nullptr;
  b = m.take(rc);
  EXPECT_FLOAT_EQ(b->filterColor.r, 1) << "no shade data";
  m.giveBack(rc, b);
}

}  // namespace
