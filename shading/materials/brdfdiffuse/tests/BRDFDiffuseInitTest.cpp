// initBSDF of both diffuse plug-ins through the loaded library, case by
// case: the multiplied-texture rule (multiplier 0, 0.5 and 1, alpha 0 and 1,
// negative texels, the ray weight scaled during the texture call and equal
// bit for bit afterwards), shadow rays, transparency, Oren-Nayar from the
// roughness, linear workflow, sides and normals, and the subsurface plug-in's
// back colour.
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfdiffuse/tests/LoadedDiffuse.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace TUtils;
using namespace TUtils::DiffuseTest;
using TUtils::Testing::expectColor;

namespace {

// The textures a case sets, owned by the case's run.
struct Textures {
  TestTexture color{AColor(Color(0.0f), 1)}, transparency{AColor(Color(0.0f), 1)}, back{AColor(Color(0.0f), 1)};
  TestTexture roughness{0.0f};
};

// One row of the table. params sets up the plug-in before its frame begins, context adjusts the
// hit before newBSDF, and the rest is what the BSDF must then hold. The last three members have
// defaults, so a row can leave them out.
struct Case {
  const char* label;
  const char* type;
  std::function<void(LoadedDiffuse&, Textures&)> params;
  std::function<void(ShadingTestContext&)> context;  // may be empty
  int flags;
  Color diffuse, transparency;
  // True expects a roughness other than 0 with the coefficients orenA1 and orenB1; false expects 0
  // with 1 and 0, which is plain Lambert.
  bool orenNayar;
  // 1 for a two-sided surface, 0 for a one-sided one.
  int sideSelect;
  // What the textures must have seen: evaluations of the colour texture and
  // of the back texture (-1: not checked), and the ray weight of the colour
  // texture's call as a share of the context's.
  int colorEvaluations = -1, backEvaluations = -1;
  // With 0.5 the colour texture must see (0.15, 0.35, 0.45) instead of (0.3, 0.7, 0.9).
  float colorWeightShare = 1;
};

// Expected linear value at gamma 2.2; p22(0.5) is about 0.218.
float p22(float v) { return std::pow(v, 2.2f); }

// Three different channels, so that a swapped or shared channel shows.
const Color weight(0.3f, 0.7f, 0.9f);  // the context's ray weight in every case
// The Oren-Nayar terms A = 1 - 0.5 s / (s + 0.33) and B = 0.45 s / (s + 0.09), where s is the
// roughness squared, at roughness 1: about 0.624 and 0.413.
const float orenA1 = 1 - 0.5f / 1.33f, orenB1 = 0.45f / 1.09f;

// In these rows an opaque texel replaces the constant and a texel of alpha 0 is added to it; the
// multiplier then blends that with the constant, and the sum is clamped to 0..1. The expected
// diffuse colour is this result times one minus the transparency.
const Case cases[] = {
    {"defaults: opaque white, two-sided", "BRDFDiffuse", [](LoadedDiffuse&, Textures&) {}, {}, 0, Color(1.0f),
     Color(0.0f), false, 1},
    {"one-sided request", "BRDFDiffuse", [](LoadedDiffuse&, Textures&) {}, {}, bsdfFlagOneSided, Color(1.0f),
     Color(0.0f), false, 0},
    {"multiplier 0: the texture is not evaluated", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       m.set("color", Color(0.2f, 0.4f, 0.6f));
       // Far from the constant, so even a small share of the texture would show.
       t.color.color = AColor(Color(0.9f), 1);
       m.set("color_tex", &t.color);
       m.set("color_tex_mult", 0.0f);
     },
     {}, 0, Color(0.2f, 0.4f, 0.6f), Color(0.0f), false, 1, 0},
    {"multiplier 1, alpha 1: the texture alone, negative texels as 0", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       m.set("color", Color(0.2f, 0.4f, 0.6f));
       t.color.color = AColor(-0.5f, 0.3f, 0.7f, 1);
       m.set("color_tex", &t.color);
     },
     {}, 0, Color(0.0f, 0.3f, 0.7f), Color(0.0f), false, 1, 1, -1, 1},
    {"multiplier 1, alpha 0: texture plus constant, clamped after", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       m.set("color", Color(0.5f));
       // 0.3 + 0.5 gives 0.8, while 0.6 + 0.5 = 1.1 and 0.9 + 0.5 = 1.4 are cut to 1.
       t.color.color = AColor(0.3f, 0.6f, 0.9f, 0);
       m.set("color_tex", &t.color);
     },
     {}, 0, Color(0.8f, 1, 1), Color(0.0f), false, 1, 1, -1, 1},
    {"multiplier 0.5, alpha 1: half of each, the ray weight halved for the call", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       m.set("color", Color(0.2f, 0.4f, 0.6f));
       // Red: 0.5 * 0.8 + 0.5 * 0.2 = 0.5; green and blue come to 0.6 and 0.7 the same way.
       t.color.color = AColor(Color(0.8f), 1);
       m.set("color_tex", &t.color);
       m.set("color_tex_mult", 0.5f);
     },
     {}, 0, Color(0.5f, 0.6f, 0.7f), Color(0.0f), false, 1, 1, -1, 0.5f},
    {"transparency texture at multiplier 0.5 over half transparency", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       m.set("transparency", Color(0.5f));
       // 0.5 * 1 + 0.5 * 0.5 = 0.75 transparency, which leaves 0.25 of the white diffuse colour.
       t.transparency.color = AColor(Color(1.0f), 1);
       m.set("transparency_tex", &t.transparency);
       m.set("transparency_tex_mult", 0.5f);
     },
     {}, 0, Color(0.25f), Color(0.75f), false, 1},
    {"shadow ray: constant colour, no Oren-Nayar, the transparency texture still read", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       m.set("color", Color(0.6f));
       // Expected is the constant 0.6 * (1 - 0.5) = 0.3; with this texture it would be 0.05. The
       // roughness of 1 set below must have no effect either.
       t.color.color = AColor(Color(0.1f), 1);
       m.set("color_tex", &t.color);
       t.roughness.value = 1;
       m.set("roughness", &t.roughness);
       t.transparency.color = AColor(Color(0.5f), 1);
       m.set("transparency_tex", &t.transparency);
     },
     [](ShadingTestContext& rc) { rc.rayFlags = rayFlagShadow; }, 0, Color(0.3f), Color(0.5f), false, 1, 0},
    {"transparency 1: black", "BRDFDiffuse", [](LoadedDiffuse& m, Textures&) { m.set("transparency", Color(1.0f)); },
     {}, 0, Color(0.0f), Color(1.0f), false, 1},
    {"transparency above 1 and below 0 clamped", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures&) { m.set("transparency", Color(1.5f, -0.5f, 0.5f)); }, {}, 0,
     Color(0.0f, 1.0f, 0.5f), Color(1.0f, 0.0f, 0.5f), false, 1},
    {"roughness 0: Lambert", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       t.roughness.value = 0;
       m.set("roughness", &t.roughness);
     },
     {}, 0, Color(1.0f), Color(0.0f), false, 1},
    {"negative roughness: Lambert", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       // The formula squares the roughness, so -1 let through would give the same coefficients as
       // 1 and not Lambert.
       t.roughness.value = -1;
       m.set("roughness", &t.roughness);
     },
     {}, 0, Color(1.0f), Color(0.0f), false, 1},
    {"roughness 1: Oren-Nayar", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures& t) {
       t.roughness.value = 1;
       m.set("roughness", &t.roughness);
     },
     {}, 0, Color(1.0f), Color(0.0f), true, 1},
    {"linear workflow, gamma 2.2: the colour's power, not the transparency's", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures&) {
       // The workflow settings must be in the renderer before m.frame(), because frameBegin is
       // where the plug-in takes them.
       m.renderer.getSequenceData().colorMapping.linearWorkflow = 1;
       m.renderer.getSequenceData().colorMapping.gamma = 2.2f;
       m.set("color", Color(0.5f));
       // Stays 0.5 as given: the diffuse colour is 0.218 * 0.5, about 0.109. Were the power
       // applied here too, the factor would be 0.782.
       m.set("transparency", Color(0.5f));
     },
     {}, 0, Color(p22(0.5f) * 0.5f), Color(0.5f), false, 1},
    {"linear workflow, gamma exactly 1: no power", "BRDFDiffuse",
     [](LoadedDiffuse& m, Textures&) {
       m.renderer.getSequenceData().colorMapping.linearWorkflow = 1;
       m.renderer.getSequenceData().colorMapping.gamma = 1;
       m.set("color", Color(0.5f));
     },
     {}, 0, Color(0.5f), Color(0.0f), false, 1},
    {"forSSS without the back bit: the front colour, one-sided always", "BRDFDiffuse_forSSS",
     [](LoadedDiffuse& m, Textures& t) {
       // The back texture is set but must not be evaluated, and the surface is one-sided although
       // the row passes no flag for it.
       m.set("color", Color(0.2f, 0.4f, 0.6f));
       t.back.color = AColor(Color(0.3f), 1);
       m.set("back_color", &t.back);
     },
     {}, 0, Color(0.2f, 0.4f, 0.6f), Color(0.0f), false, 0, -1, 0},
    {"forSSS, back bit, no back_color: opaque white", "BRDFDiffuse_forSSS",
     [](LoadedDiffuse& m, Textures&) {
       // Both values must be ignored for the back: used together they would give 0.1 and not
       // opaque white.
       m.set("color", Color(0.2f));
       m.set("transparency", Color(0.5f));
     },
     [](ShadingTestContext& rc) { rc.rayFlags = rayFlagSubsurfaceBack; }, 0, Color(1.0f), Color(0.0f), false, 0},
    {"forSSS, back bit, opaque back_color: its colour at the full ray weight", "BRDFDiffuse_forSSS",
     [](LoadedDiffuse& m, Textures& t) {
       // Applies to the front only; the back keeps its full colour and transparency 0.
       m.set("transparency", Color(0.5f));
       t.back.color = AColor(0.3f, 0.2f, 0.1f, 1);
       m.set("back_color", &t.back);
     },
     [](ShadingTestContext& rc) { rc.rayFlags = rayFlagSubsurfaceBack; }, 0, Color(0.3f, 0.2f, 0.1f), Color(0.0f),
     false, 0, -1, 1},
    {"forSSS, back bit, back_color of alpha 0: plus 1, clamped to white", "BRDFDiffuse_forSSS",
     [](LoadedDiffuse& m, Textures& t) {
       // Added to 1 this gives 1.3, 0.8 and 1.1, then 1, 0.8 and 1. Green shows that the clamp
       // follows the sum: a negative texel cut to 0 first would give 1.
       t.back.color = AColor(0.3f, -0.2f, 0.1f, 0);
       m.set("back_color", &t.back);
     },
     [](ShadingTestContext& rc) { rc.rayFlags = rayFlagSubsurfaceBack; }, 0, Color(1.0f, 0.8f, 1.0f), Color(0.0f),
     false, 0, -1, 1},
    {"forSSS, back bit, linear workflow: the back colour's power", "BRDFDiffuse_forSSS",
     [](LoadedDiffuse& m, Textures& t) {
       m.renderer.getSequenceData().colorMapping.linearWorkflow = 1;
       m.renderer.getSequenceData().colorMapping.gamma = 2.2f;
       t.back.color = AColor(Color(0.5f), 1);
       m.set("back_color", &t.back);
     },
     [](ShadingTestContext& rc) { rc.rayFlags = rayFlagSubsurfaceBack; }, 0, Color(p22(0.5f)), Color(0.0f), false,
     0, -1, 1},
};

TEST(BRDFDiffuseInitTest, Cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDiffuse m(c.type);
    ASSERT_TRUE(m.ok());
    Textures t;
    c.params(m, t);
    // Comes after the parameters, so that frameBegin sees them, and before newBSDF, which lends
    // nothing until the render has begun.
    m.frame();
    ShadingTestContext rc;
    // A slanted view with negative z meets the normal (0, 0, 1) from the front, hence backSide 0
    // below.
    rc.lookAlong(normalize(Vector(0.3f, 0.1f, -1)));
    rc.rayWeight = weight;
    // Calling an empty std::function throws, so rows without a context function are skipped here.
    if (c.context) c.context(rc);
    const bool shadowRay = (rc.rayFlags & rayFlagShadow) != 0;
    const bool sssBack = (rc.rayFlags & rayFlagSubsurfaceBack) != 0;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, c.flags, nullptr);
    ASSERT_NE(bsdf, nullptr);
    auto* b = static_cast<MyDiffuseBRDF*>(bsdf);
    expectColor(b->diffuseColor, c.diffuse, "diffuse colour");
    expectColor(b->transparency, c.transparency, "transparency");
    EXPECT_EQ(b->roughness != 0, c.orenNayar);
    // Exact comparison: the plug-in has to reach the very same float, not merely a close one.
    EXPECT_EQ(b->orenNayarA, c.orenNayar ? orenA1 : 1.0f);
    EXPECT_EQ(b->orenNayarB, c.orenNayar ? orenB1 : 0.0f);
    EXPECT_EQ(b->sideSelect, c.sideSelect);
    EXPECT_EQ(b->backSide, 0);
    EXPECT_EQ(b->storedNormal, Vector(0, 0, 1));
    EXPECT_EQ(b->powerHeuristic, 1);
    EXPECT_EQ(b->useIrradianceMapSwitch, 1);
    if (c.colorEvaluations >= 0) EXPECT_EQ(t.color.evaluations, c.colorEvaluations);
    if (c.backEvaluations >= 0) EXPECT_EQ(t.back.evaluations, c.backEvaluations);
    // weightSeen means something only once the texture has been called, so rows that never
    // evaluate it skip the check.
    if (t.color.evaluations > 0) expectColor(t.color.weightSeen, weight * c.colorWeightShare, "colour call's weight");
    if (t.back.evaluations > 0) expectColor(t.back.weightSeen, weight, "back call's weight");
    // Compares bytes, not values within a tolerance: a weight that came back from scaling with a
    // rounding error would fail.
    EXPECT_EQ(std::memcmp(&rc.rayWeight, &weight, sizeof weight), 0) << "the ray weight bit for bit";
    // The result alone can't show this: a roughness read and then dropped would leave the same
    // BSDF.
    if (shadowRay) EXPECT_EQ(t.roughness.evaluations, 0);
    if (!sssBack) EXPECT_EQ(t.back.evaluations, 0);
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
}

// The context's sides, normals and the renderer's switches reach the BSDF.
TEST(BRDFDiffuseInitTest, ContextAndSwitches) {
  LoadedDiffuse m;
  ASSERT_TRUE(m.ok());
  m.set("use_irradiance_map", TeskParamValue::ofBool(false));
  m.frame();
  ShadingTestContext rc;
  // rc keeps a pointer to these options, so they have to live as long as the context is used.
  ShadingOptions noMis;
  noMis.lightMIS = 0;
  rc.options = &noMis;
  rc.lookAlong(normalize(Vector(0.3f, 0.1f, 1)));  // from behind
  // Together with the view from behind this reverses the stored normal, where the table's rows
  // expect (0, 0, 1).
  rc.rayresult.normalFlipped = 1;
  BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  auto* b = static_cast<MyDiffuseBRDF*>(bsdf);
  EXPECT_EQ(b->backSide, 1);
  EXPECT_EQ(b->storedNormal, Vector(0, 0, -1)) << "reversed for the flipped normal";
  // The opposite of the 1 that the table's rows expect under default options.
  EXPECT_EQ(b->powerHeuristic, 0) << "the renderer's light weighting";
  EXPECT_EQ(b->useIrradianceMap(), 0);
  m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
}

}  // namespace
