// The set-up of the mirror's BSDF at a shading point through the loaded
// library, case by case: shadow rays (colour texture skipped, transparency
// read), transparency and its clamp, trace_reflections off, sides, the depth
// limit, the cutoff against the ray weight, the caustics multiplier of the
// hit's surface properties, the exit colour and the dim distance, and each
// switch of the renderer turning reflection off.
#include "shading/brdflib/MirrorBRDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Made anew for each case, so the evaluation counters start afresh. The three greys differ, which
// lets an expected value tell which texture was read.
struct Textures {
  TestTexture color{AColor(Color(0.25f), 1)}, transparency{AColor(Color(0.5f), 1)}, exit{AColor(Color(0.3f), 1)};
};

// One row of the table. `params` changes the plug-in, the textures and the renderer's settings
// before frame(); `context` then changes the ray; `expect` looks at the BSDF while it is on loan;
// `flags` goes into the request for it.
struct Case {
  const char* label;
  std::function<void(LoadedBRDF&, Textures&, TeskSequenceData&)> params;
  std::function<void(ShadingTestContext&)> context;  // may be empty
  std::function<void(const MirrorBRDF&, const Textures&)> expect;
  int flags = 0;
};

void none(LoadedBRDF&, Textures&, TeskSequenceData&) {}
// Leaves the exit colour texture out; the case that needs it sets it alone.
void textures(LoadedBRDF& m, Textures& t, TeskSequenceData&) {
  m.set("color_tex", &t.color);
  m.set("transparency_tex", &t.transparency);
}
// The test looks along negative z by default. Turning z positive makes the same ray meet the
// surface from behind.
void backView(ShadingTestContext& rc) { rc.lookAlong(normalize(Vector(0.3f, 0.1f, 1))); }

// Every row starts from a freshly loaded plug-in, so it states only what it changes. The lambdas
// stand at namespace scope and capture nothing; whatever they need has to come in as an argument.
const Case cases[] = {
    {"defaults", none, {},
     [](const MirrorBRDF& b, const Textures&) {
       expectColor(b.filterColor, Color(1.0f), "filter");
       expectColor(b.transparency, Color(0.0f), "transparency");
       expectColor(b.exitColor, Color(0.0f), "exit");
       EXPECT_EQ(b.disabled, 0);
       EXPECT_EQ(b.sideSelect, 1);
       EXPECT_EQ(b.trace, 1);
       EXPECT_EQ(b.alphaMode, 0);
       // The real-time descriptor prints the default trace_depth as -1; the set-up turns that into
       // a depth of 5 here.
       EXPECT_EQ(b.maxDepth, 5);
       EXPECT_EQ(b.distanceLimit, 0);
       EXPECT_EQ(b.backSide, 0);
       EXPECT_EQ(b.lastChild, nullptr);
     }},
    {"one-sided request", none, {}, [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.sideSelect, 0); },
     bsdfFlagOneSided},
    {"textures on a camera ray", textures, {},
     [](const MirrorBRDF& b, const Textures& t) {
       expectColor(b.filterColor, Color(0.125f), "0.25 x (1 - 0.5)");
       expectColor(b.transparency, Color(0.5f), "transparency");
       // The colour texture must be evaluated once per set-up, not once for each use of its value.
       EXPECT_EQ(t.color.evaluations, 1);
     }},
    {"shadow ray: the colour texture skipped, transparency read", textures,
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagShadow; },
     [](const MirrorBRDF& b, const Textures& t) {
       // With the texture skipped, the white constant stands in: 1 x (1 - 0.5) = 0.5, where a
       // camera ray gets 0.125.
       EXPECT_EQ(t.color.evaluations, 0);
       EXPECT_EQ(t.transparency.evaluations, 1);
       expectColor(b.filterColor, Color(0.5f), "white x (1 - 0.5)");
     }},
    {"transparency 2 clamps to 1: black reflection",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("transparency", Color(2.0f)); }, {},
     [](const MirrorBRDF& b, const Textures&) {
       // Unclamped, the factor would be 1 - 2 = -1 and the reflection colour negative.
       expectColor(b.filterColor, Color(0.0f), "filter");
       expectColor(b.transparency, Color(1.0f), "transparency");
     }},
    {"trace_reflections off: fully transparent, the colour kept",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) {
       m.set("trace_reflections", false);
       m.set("color", Color(0.6f));
       m.set("transparency", Color(0.5f));
     },
     {},
     [](const MirrorBRDF& b, const Textures&) {
       // The filter still uses the transparency that was set: 0.6 x (1 - 0.5) = 0.3. If the
       // override to 1 came before that product, the filter would be 0.
       expectColor(b.transparency, Color(1.0f), "transparency");
       expectColor(b.filterColor, Color(0.3f), "filter");
       EXPECT_EQ(b.trace, 0);
     }},
    {"linear workflow: 0.5^2.2",
     [](LoadedBRDF& m, Textures&, TeskSequenceData& s) {
       // These are the renderer's settings, not the plug-in's, and they too must be in place
       // before frame().
       s.colorMapping.linearWorkflow = 1;
       s.colorMapping.gamma = 2.2f;
       m.set("color", Color(0.5f));
     },
     {}, [](const MirrorBRDF& b, const Textures&) { EXPECT_NEAR(b.filterColor.r, 0.2176376f, 1e-6f); }},
    {"affect_alpha passed", [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("affect_alpha", 2); }, {},
     [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.alphaMode, 2); }},
    {"exit colour texture", [](LoadedBRDF& m, Textures& t, TeskSequenceData&) { m.set("reflect_exit_color", &t.exit); },
     {}, [](const MirrorBRDF& b, const Textures&) { expectColor(b.exitColor, Color(0.3f), "exit"); }},
    {"back-side hit without back_side: no reflection, the ray passes", none, backView,
     [](const MirrorBRDF& b, const Textures&) {
       // The surface has to let the ray through as well as stop reflecting, otherwise its back
       // would render as an opaque black.
       EXPECT_EQ(b.disabled, 1);
       EXPECT_EQ(b.backSide, 1);
       expectColor(b.transparency, Color(1.0f), "transparency");
     }},
    {"back-side hit with back_side: reflects",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("back_side", true); }, backView,
     [](const MirrorBRDF& b, const Textures&) {
       EXPECT_EQ(b.disabled, 0);
       EXPECT_EQ(b.backSide, 1);
       expectColor(b.transparency, Color(0.0f), "transparency");
     }},
    {"dark mirror at the cutoff: nothing traced",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("color", Color(0.01f)); }, {},
     [](const MirrorBRDF& b, const Textures&) {
       // A colour equal to the cutoff of 0.01 already counts as too dark, while 0.0101 in the next
       // row does not. Unlike the back side above, a disabled front side does not become
       // transparent.
       EXPECT_EQ(b.disabled, 1);
       expectColor(b.transparency, Color(0.0f), "a front side stays opaque");
     }},
    {"dark mirror just above the cutoff: traced",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("color", Color(0.0101f)); }, {},
     [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.disabled, 0); }},
    {"the ray weight counts against the cutoff", none, [](ShadingTestContext& rc) { rc.rayWeight = Color(0.005f); },
     [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.disabled, 1); }},
    {"reflection switch off", [](LoadedBRDF&, Textures&, TeskSequenceData& s) { s.options.mtlReflectionRefraction = 0; },
     {}, [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.disabled, 1); }},
    {"trace_depth 3 at depth 3", [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("trace_depth", 3); },
     [](ShadingTestContext& rc) { rc.rayDepth = 3; },
     [](const MirrorBRDF& b, const Textures&) {
       // Reflection stops once the ray's depth reaches the limit: depth 3 of 3 is refused, depth 2
       // in the next row is still traced.
       EXPECT_EQ(b.maxDepth, 3);
       EXPECT_EQ(b.disabled, 1);
     }},
    {"trace_depth 3 at depth 2", [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("trace_depth", 3); },
     [](ShadingTestContext& rc) { rc.rayDepth = 2; },
     [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.disabled, 0); }},
    {"depth-limit switch: the global depth",
     [](LoadedBRDF& m, Textures&, TeskSequenceData& s) {
       m.set("trace_depth", 9);
       s.options.mtlLimitDepth = 1;
       s.options.mtlMaxDepth = 2;
     },
     [](ShadingTestContext& rc) { rc.rayDepth = 2; },
     [](const MirrorBRDF& b, const Textures&) {
       // Under the plug-in's own limit of 9 a ray at depth 2 would still reflect; the global 2
       // stops it.
       EXPECT_EQ(b.maxDepth, 2);
       EXPECT_EQ(b.disabled, 1);
     }},
    {"GI ray without reflective caustics", none, [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagGI; },
     [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.disabled, 1); }},
    {"GI ray with reflective caustics", [](LoadedBRDF&, Textures&, TeskSequenceData& s) { s.gi.reflectCaustics = 1; },
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagGI; },
     [](const MirrorBRDF& b, const Textures&) { EXPECT_EQ(b.disabled, 0); }},
    {"dim distance on",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) {
       m.set("reflect_dim_distance_on", true);
       m.set("reflect_dim_distance", 7.0f);
       m.set("reflect_dim_distance_falloff", 0.25f);
     },
     {},
     [](const MirrorBRDF& b, const Textures&) {
       EXPECT_EQ(b.distanceLimit, 1);
       EXPECT_EQ(b.maxDistance, 7);
       EXPECT_EQ(b.falloff, 0.25f);
     }},
};

// Runs each row in a fixed order: parameters, frame(), ray, take, check, give back. Parameters set
// after frame() would not follow the order the other tests keep, and the ray's default direction
// comes first so that `context` can replace it.
TEST(BRDFMirrorSetUpTest, Cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedBRDF m("tesk_BRDFMirror", "BRDFMirror");
    ASSERT_TRUE(m.ok());
    Textures t;
    c.params(m, t, m.renderer.getSequenceData());
    m.frame();
    ShadingTestContext rc;
    rc.lookAlong(normalize(Vector(0.3f, 0.1f, -1)));
    if (c.context) c.context(rc);
    MirrorBRDF* b = m.take<MirrorBRDF>(rc, c.flags);
    ASSERT_NE(b, nullptr);
    c.expect(*b, t);
    // The BSDF is only borrowed, so it goes back with the same context it was taken from, after
    // the last look at it.
    m.giveBack(rc, b);
  }
}

// A caustics ray with and without the hit's surface properties: the
// reflection colour times the caustics multiplier, or unchanged.
TEST(BRDFMirrorSetUpTest, CausticsMultiplierOfTheSurfaceProperties) {
  LoadedBRDF m("tesk_BRDFMirror", "BRDFMirror");
  ASSERT_TRUE(m.ok());
  m.frame();
  CausticsShadeData shade;
  shade.part.properties.generateCaustics = 0.25f;
  ShadingTestContext rc;
  rc.rayresult.shadeData = &shade;
  struct Step {
    const char* label;
    bool caustics;
    bool properties;
    float filter;
  };
  // The colour is white, so the filter equals the multiplier itself: 0.25 when both the flag and
  // the properties are there, 1 when either is missing.
  for (const Step& s : {Step{"not a caustics ray", false, true, 1}, Step{"caustics ray", true, true, 0.25f},
                        Step{"caustics ray without properties", true, false, 1}}) {
    SCOPED_TRACE(s.label);
    // One context serves all three steps, so the flags and the data pointer are both assigned anew
    // each time; otherwise a step would inherit the state of the one before.
    rc.rayFlags = s.caustics ? unsigned(rayFlagCaustics) : 0u;
    rc.rayresult.shadeData = s.properties ? &shade : nullptr;
    MirrorBRDF* b = m.take<MirrorBRDF>(rc);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->filterColor.r, s.filter);
    m.giveBack(rc, b);
  }
}

// Scene values that are no texture or not finite: one warning per parameter
// naming the plug-in, and a finite BSDF.
TEST(BRDFMirrorSetUpTest, BadSceneValues) {
  LoadedBRDF m("tesk_BRDFMirror", "BRDFMirror");
  ASSERT_TRUE(m.ok());
  NotATexture notATexture;
  m.set("color_tex", &notATexture);
  m.set("color", Color(NAN, 0.5f, 0.5f));
  m.set("cutoff", NAN);
  m.frame();
  // The second frame is deliberate: three bad values over two frames must still give three
  // warnings, not six.
  m.frame();
  const std::vector<std::string> warnings = m.messages();
  ASSERT_EQ(warnings.size(), 3u);
  for (const char* param : {"color_tex", "color", "cutoff"}) {
    int found = 0;
    // The space after the name matters. Without it, the search for "color" would also match the
    // warning about "color_tex" and count two.
    for (const std::string& w : warnings) found += w.find(std::string("BRDFMirror1: ") + param + " ") != std::string::npos;
    EXPECT_EQ(found, 1) << param;
  }
  ShadingTestContext rc;
  MirrorBRDF* b = m.take<MirrorBRDF>(rc);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(std::isfinite(b->filterColor.r) && std::isfinite(b->transparency.r));
  EXPECT_EQ(b->disabled, 0) << "the fallback cutoff 0.01 lets white reflect";
  m.giveBack(rc, b);
}

}  // namespace
