// The set-up of the Phong BSDF at a shading point through the loaded
// library, case by case: shadow rays (colour and glossiness textures
// skipped, transparency read), the glossy switch, trace_reflections 0 and 2,
// the lobe exponents, the mirror direction (about the geometric normal where
// the shading normal's would dip under the surface), sides and depth, and a
// back-side hit that leaves the lobe fields alone; then bad scene values.
#include "shading/brdflib/PhongBSDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Made anew for each case. The colour (0.25) and transparency (0.5) differ so that a mixed-up pair
// would show in the filter colour, and the glossiness of 0.5 differs from the parameters' default
// of 0.8.
struct Textures {
  TestTexture color{AColor(Color(0.25f), 1)}, transparency{AColor(Color(0.5f), 1)};
  TestTexture hilight{0.5f}, reflection{0.5f};
};

// A hit's shade data that answers surface properties with a caustics multiplier of 0.25.
CausticsShadeData causticsShade{0.25f};

struct Case {
  const char* label;
  // Runs before the frame starts; it may change the plug-in's parameters as well as the renderer's
  // sequence data.
  std::function<void(LoadedBRDF&, Textures&, TeskSequenceData&)> params;
  // Runs after the default view is set, so a lookAlong in here replaces that view.
  std::function<void(ShadingTestContext&)> context;  // may be empty
  // Sees the BSDF of the second set-up, made on an element marked beforehand, with the textures'
  // counters covering that set-up alone.
  std::function<void(const PhongBSDF&, const Textures&)> expect;
  int flags = 0;
};

void none(LoadedBRDF&, Textures&, TeskSequenceData&) {}
void textures(LoadedBRDF& m, Textures& t, TeskSequenceData&) {
  m.set("color_tex", &t.color);
  m.set("transparency_tex", &t.transparency);
  m.set("hilightGlossiness_tex", &t.hilight);
  m.set("reflectionGlossiness_tex", &t.reflection);
}
// A glossiness g gives the exponent 1 / (1 - g)^3.5 - 1. For 0.8 that is 1 / 0.0035777 - 1, about
// 278.5, and for 0.5 it is about 10.3. At g = 1 the formula would divide by zero, which is why a
// mirror is expected as the special value -1.
const float exponent08 = 1 / std::pow(0.2f, 3.5f) - 1;
const float exponent05 = 1 / std::pow(0.5f, 3.5f) - 1;
// Points down onto a surface whose normal is +z, so it hits the front; the back-side cases turn
// the sign of z.
const Vector view = normalize(Vector(0.3f, 0.1f, -1));

const Case cases[] = {
    {"defaults", none, {},
     [](const PhongBSDF& b, const Textures&) {
       expectColor(b.filterColor, Color(1.0f), "filter");
       expectColor(b.transmissionColor, Color(0.0f), "transmission");
       EXPECT_EQ(b.subdivs, 64) << "subdivs 8 squared";
       EXPECT_EQ(b.noReflection, 0);
       EXPECT_EQ(b.sideSelect, 1);
       EXPECT_EQ(b.traceMode, 1);
       EXPECT_EQ(b.giFlagsMode, 1);
       EXPECT_FLOAT_EQ(b.cutoff, 0.01f);
       EXPECT_EQ(b.maxDepth, 5);
       EXPECT_EQ(b.distanceLimit, 0);
       EXPECT_EQ(b.glossyMap, nullptr);
       EXPECT_FLOAT_EQ(b.hilightExponent, exponent08);
       EXPECT_FLOAT_EQ(b.samplingExponent, exponent08);
       EXPECT_EQ(b.normal, Vector(0, 0, 1));
       // The mirror formula d - 2 (d . n) n with n = (0, 0, 1): x and y stay and z changes sign.
       const Vector r = view - Vector(0, 0, 2 * view.z);
       EXPECT_NEAR(b.reflectDir.x, r.x, 1e-6f);
       EXPECT_NEAR(b.reflectDir.z, r.z, 1e-6f);
     }},
    {"one-sided request", none, {}, [](const PhongBSDF& b, const Textures&) { EXPECT_EQ(b.sideSelect, 0); },
     bsdfFlagOneSided},
    {"textures on a camera ray", textures, {},
     [](const PhongBSDF& b, const Textures& t) {
       expectColor(b.filterColor, Color(0.125f), "0.25 x (1 - 0.5)");
       expectColor(b.transmissionColor, Color(0.5f), "transmission");
       // The textures' 0.5 replaces the parameters' 0.8 here instead of scaling it.
       EXPECT_FLOAT_EQ(b.samplingExponent, exponent05);
       EXPECT_FLOAT_EQ(b.hilightExponent, exponent05);
       // One set-up reads the colour texture once; a second read would be wasted work at each
       // shading point.
       EXPECT_EQ(t.color.evaluations, 1);
     }},
    {"shadow ray: colour and glossiness textures skipped, transparency read", textures,
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagShadow; },
     [](const PhongBSDF& b, const Textures& t) {
       EXPECT_EQ(t.color.evaluations, 0);
       EXPECT_EQ(t.hilight.evaluations, 0);
       EXPECT_EQ(t.reflection.evaluations, 0);
       EXPECT_EQ(t.transparency.evaluations, 1);
       // With the colour texture skipped, the white colour parameter takes its place, while the
       // transparency still reduces it.
       expectColor(b.filterColor, Color(0.5f), "white x (1 - 0.5)");
       // Back to the parameter's 0.8, since the glossiness textures were not read.
       EXPECT_FLOAT_EQ(b.samplingExponent, exponent08);
     }},
    {"glossy switch off: reflection a mirror, highlight kept",
     [](LoadedBRDF&, Textures&, TeskSequenceData& s) { s.options.mtlGlossy = 0; }, {},
     [](const PhongBSDF& b, const Textures&) {
       // -1 stands for a mirror. The two exponents are separate so that the reflection can turn
       // sharp while the highlight keeps its width.
       EXPECT_EQ(b.samplingExponent, -1);
       EXPECT_FLOAT_EQ(b.hilightExponent, exponent08);
     }},
    {"trace_reflections 0: white transmission after the colour's reduction",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) {
       m.set("trace_reflections", false);
       m.set("color", Color(0.6f));
       m.set("transparency", Color(0.5f));
     },
     {},
     [](const PhongBSDF& b, const Textures&) {
       // The order matters: the filter takes 0.6 x (1 - 0.5) = 0.3 from the scene's transparency,
       // and then the transmission becomes white. The other way round the filter would be 0.6 x (1
       // - 1) = 0.
       expectColor(b.transmissionColor, Color(1.0f), "transmission");
       expectColor(b.filterColor, Color(0.3f), "filter");
     }},
    {"linear workflow: 0.5^2.2",
     [](LoadedBRDF& m, Textures&, TeskSequenceData& s) {
       s.colorMapping.linearWorkflow = 1;
       s.colorMapping.gamma = 2.2f;
       m.set("color", Color(0.5f));
     },
     {}, [](const PhongBSDF& b, const Textures&) { EXPECT_NEAR(b.filterColor.r, 0.2176376f, 1e-6f); }},
    {"glossiness 1: mirror exponents",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) {
       m.set("hilightGlossiness", 1.0f);
       m.set("reflectionGlossiness", 1.0f);
     },
     {},
     [](const PhongBSDF& b, const Textures&) {
       EXPECT_EQ(b.hilightExponent, -1);
       EXPECT_EQ(b.samplingExponent, -1);
     }},
    {"a mirror direction under the surface: reflected about the geometric normal", none,
     [](ShadingTestContext& rc) {
       // The view (0.981, 0, -0.196) mirrored about this tilted normal gives about (-0.086, 0,
       // -0.996), which lies under the surface. Mirroring about the geometric normal +z turns only
       // the sign of z and gives 0.196.
       rc.rayresult.normal = normalize(Vector(0.8f, 0, 0.6f));
       rc.lookAlong(normalize(Vector(1, 0, -0.2f)));
     },
     [](const PhongBSDF& b, const Textures&) {
       const Vector d = normalize(Vector(1, 0, -0.2f));
       EXPECT_NEAR(b.reflectDir.x, d.x, 1e-6f);
       EXPECT_NEAR(b.reflectDir.z, -d.z, 1e-6f);
     }},
    {"back-side hit without back_side: no reflection, lobe fields untouched", none,
     [](ShadingTestContext& rc) { rc.lookAlong(normalize(Vector(0.3f, 0.1f, 1))); },
     [](const PhongBSDF& b, const Textures&) {
       EXPECT_EQ(b.noReflection, 1);
       EXPECT_EQ(b.backSide, 1);
       // The 1234 and the (7, 7, 7) below are the marks the test loop leaves in the element. A
       // caller must therefore check noReflection before it reads the lobe fields.
       EXPECT_EQ(b.hilightExponent, 1234) << "the pooled element's earlier value";
       EXPECT_EQ(b.normal, Vector(7, 7, 7));
     }},
    {"back-side hit with back_side: both normals negated",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("back_side", true); },
     [](ShadingTestContext& rc) { rc.lookAlong(normalize(Vector(0.3f, 0.1f, 1))); },
     [](const PhongBSDF& b, const Textures&) {
       EXPECT_EQ(b.noReflection, 0);
       // The normals are turned to the side the ray came from, so the later lobe code can treat
       // both sides alike.
       EXPECT_EQ(b.normal, Vector(0, 0, -1));
       EXPECT_EQ(b.gnormal, Vector(0, 0, -1));
     }},
    {"trace_depth 3 at depth 3", [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("trace_depth", 3); },
     [](ShadingTestContext& rc) { rc.rayDepth = 3; },
     [](const PhongBSDF& b, const Textures&) {
       EXPECT_EQ(b.maxDepth, 3);
       // A ray whose depth equals the limit is already cut off; the limit is exclusive.
       EXPECT_EQ(b.noReflection, 1);
     }},
    {"GI ray without reflective caustics", none, [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagGI; },
     [](const PhongBSDF& b, const Textures&) { EXPECT_EQ(b.noReflection, 1); }},
    {"a dark colour is no reason to switch off (the BSDF applies the cutoff)",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) { m.set("color", Color(0.001f)); }, {},
     [](const PhongBSDF& b, const Textures&) { EXPECT_EQ(b.noReflection, 0); }},
    {"caustics ray on surface properties: times the caustics multiplier", none,
     [](ShadingTestContext& rc) {
       // Both conditions are needed for the multiplier: a caustics ray and shade data that answers
       // surface properties. The two cases after this one take away one condition each.
       rc.rayFlags |= rayFlagCaustics;
       rc.rayresult.shadeData = &causticsShade;
     },
     [](const PhongBSDF& b, const Textures&) { expectColor(b.filterColor, Color(0.25f), "filter"); }},
    {"caustics ray without surface properties: unchanged", none,
     [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagCaustics; },
     [](const PhongBSDF& b, const Textures&) { expectColor(b.filterColor, Color(1.0f), "filter"); }},
    {"surface properties on another ray: unchanged", none,
     [](ShadingTestContext& rc) { rc.rayresult.shadeData = &causticsShade; },
     [](const PhongBSDF& b, const Textures&) { expectColor(b.filterColor, Color(1.0f), "filter"); }},
    {"dim distance on",
     [](LoadedBRDF& m, Textures&, TeskSequenceData&) {
       m.set("reflect_dim_distance_on", true);
       m.set("reflect_dim_distance", 7.0f);
       m.set("reflect_dim_distance_falloff", 0.25f);
     },
     {},
     [](const PhongBSDF& b, const Textures&) {
       EXPECT_EQ(b.distanceLimit, 1);
       EXPECT_EQ(b.maxDistance, 7);
       EXPECT_EQ(b.falloff, 0.25f);
     }},
};

TEST(BRDFPhongSetUpTest, Cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedBRDF m("tesk_BRDFPhong", "BRDFPhong");
    ASSERT_TRUE(m.ok());
    Textures t;
    // Goes in before frame(), so that the frame starts with the case's parameters and switches.
    c.params(m, t, m.renderer.getSequenceData());
    m.frame();
    ShadingTestContext rc;
    rc.lookAlong(view);
    if (c.context) c.context(rc);
    // Mark a pooled element, so that fields the set-up leaves alone show.
    PhongBSDF* b = m.take<PhongBSDF>(rc, c.flags);
    // The first set-up serves only to get hold of a pooled element.
    ASSERT_NE(b, nullptr);
    b->hilightExponent = 1234;
    b->normal = Vector(7, 7, 7);
    // The marks work because the pool hands this same element out again on the next take; the
    // back-side case depends on it.
    m.giveBack(rc, b);
    // The first set-up read the textures too, so the counters go back to zero and an expected
    // count of 1 belongs to the second alone.
    for (TestTexture* tex : {&t.color, &t.transparency, &t.hilight, &t.reflection}) tex->evaluations = 0;
    b = m.take<PhongBSDF>(rc, c.flags);
    ASSERT_NE(b, nullptr);
    c.expect(*b, t);
    m.giveBack(rc, b);
  }
}

// trace_reflections 2 also makes the BSDF fully transparent.
TEST(BRDFPhongSetUpTest, TraceReflectionsTwoIsTransparent) {
  LoadedBRDF m("tesk_BRDFPhong", "BRDFPhong");
  ASSERT_TRUE(m.ok());
  // Set as an int, because the bool used for value 0 in the table of cases cannot express 2.
  m.tesk->setParameter(new TeskPluginParameter("trace_reflections", TeskParamValue::ofInt(2)));
  m.frame();
  ShadingTestContext rc;
  rc.lookAlong(view);
  PhongBSDF* b = m.take<PhongBSDF>(rc);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->transmissionColor, Color(1.0f));
  m.giveBack(rc, b);
}

// Scene values that are no texture or not finite: one warning per parameter
// naming the plug-in, and a finite BSDF.
TEST(BRDFPhongSetUpTest, BadSceneValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LoadedBRDF m("tesk_BRDFPhong", "BRDFPhong");
  ASSERT_TRUE(m.ok());
  NotATexture notATexture;
  m.set("reflectionGlossiness_tex", &notATexture);
  // The NaN goes into one scalar and, below, into a single channel of a colour, so both kinds of
  // check are covered.
  m.set("hilightGlossiness", nan);
  m.set("color", Color(0.5f, nan, 0.5f));
  m.frame();
  // The second frame shows that the warnings are not repeated: one per frame and parameter would
  // make six instead of three.
  m.frame();
  const std::vector<std::string> warnings = m.messages();
  EXPECT_EQ(warnings.size(), 3u);
  for (const char* param : {"reflectionGlossiness_tex", "hilightGlossiness", "color"}) {
    SCOPED_TRACE(param);
    int found = 0;
    for (const std::string& w : warnings)
      found += w.find(std::string("BRDFPhong1: ") + param + " ") != std::string::npos;
    // The search text ends in a space, so that hilightGlossiness or color cannot match a longer
    // name such as color_tex.
    EXPECT_EQ(found, 1);
  }
  ShadingTestContext rc;
  rc.lookAlong(view);
  PhongBSDF* b = m.take<PhongBSDF>(rc);
  ASSERT_NE(b, nullptr);
  // Green is the channel that was set to NaN.
  EXPECT_TRUE(std::isfinite(b->filterColor.g));
  EXPECT_TRUE(std::isfinite(b->hilightExponent));
  EXPECT_TRUE(std::isfinite(b->samplingExponent));
  m.giveBack(rc, b);
}

}  // namespace
