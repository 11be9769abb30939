// The wrapper materials through the loaded library, over a base material of
// the test's own: the record after frameBegin, which rays take the matte
// path, the alpha contribution, GI rays, MtlWrapperMaya's blocked rays, a
// matte seen from another matte, the BSDFs lent and given back, and bad
// values from the scene.
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/materials/mtlwrapper/tests/WrapperFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// A tighter default tolerance than the matte surface tests use, since the results here are the
// base's constants, times a simple factor at most.
void expectColorNear(const Color& c, const Color& want, const char* what, float tol = 1e-6f) {
  EXPECT_NEAR(c.r, want.r, tol) << what;
  EXPECT_NEAR(c.g, want.g, tol) << what;
  EXPECT_NEAR(c.b, want.b, tol) << what;
}

// ASSERT comes first because the next line dereferences the plug-in, which a failed load would not
// give.
TEST(MtlWrapperTest, TheLibraryListsBothWrappers) {
  LoadedWrapper w;
  ASSERT_TRUE(w.ok());
  EXPECT_NE(w.plugin->getInterface(EXT_RTMTL), nullptr);
  LoadedWrapper maya("MtlWrapperMaya");
  EXPECT_TRUE(maya.ok());
}

// The base's real-time part is expected to answer with the mode it was given, so finding that mode
// in the text, with one call counted, shows that the wrapper passes the request on. With a base
// that is no material the call returns 0 and leaves the text empty.
TEST(MtlWrapperTest, TheRealTimeDescriptionIsTheBases) {
  LoadedWrapper w;
  w.frame();
  ShaderSource text;
  EXPECT_EQ(w.rt()->writeRTSource("mtl", "result", rtMtlModeMaterialDescriptor, text, nullptr), 1);
  EXPECT_EQ(text.getText(), rtMtlModeMaterialDescriptor);
  EXPECT_EQ(w.base.rt.calls, 1);

  // A plug-in that overrides nothing, so it offers no material interface of its own.
  struct NoMaterial : PluginBase {
  } notAMaterial;
  LoadedWrapper bare;
  bare.set("base_material", static_cast<PluginBase*>(&notAMaterial));
  bare.frame();
  ShaderSource none;
  EXPECT_EQ(bare.rt()->writeRTSource("mtl", "result", rtMtlModeMaterialDescriptor, none, nullptr), 0);
  EXPECT_EQ(none.getText(), "");
}

// Two parameters fold into one number in the record: matte off gives 0 whatever the second says,
// matte on gives 1 for camera rays only, 3 for secondary value 1, and 2 for value 2. The
// out-of-range 7 is taken as 1 and also gives 3.
TEST(MtlWrapperTest, FrameBeginRewritesTheMatteMode) {
  struct Case {
    int matte, secondary, want;
  } cases[] = {{1, 1, 3}, {1, 2, 2}, {1, 0, 1}, {1, 7, 3}, {0, 1, 0}, {0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("matte_surface " + std::to_string(c.matte) + ", matte_for_secondary_rays " +
                 std::to_string(c.secondary));
    LoadedWrapper w;
    w.set("matte_surface", c.matte != 0);
    w.set("matte_for_secondary_rays", c.secondary);
    w.frame();
    MatteContext rc;
    // The record is looked up through the context, where shading puts the wrapper's surface
    // properties, so a shade has to come first.
    w.shade(rc);
    const SurfacePropertiesRecord* rec = LoadedWrapper::recordOf(rc);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->matteSurface, c.want);
    EXPECT_EQ(rec->forCore, 1);
  }
}

// With the secondary option at 0 a camera ray takes the matte path and a reflection ray does not;
// at 1 the reflection ray does too, unless a diffuse bounce came before it (giDepth 1). Shadow and
// pass-through rays stay off the path in these rows, even though they carry the camera ray's flags
// and depth.
TEST(MtlWrapperTest, TheMatteTestChoosesTheRays) {
  struct Case {
    const char* what;
    unsigned flags;
    int depth, giDepth, secondary;
    bool matte;
  } cases[] = {
      {"camera ray", rayFlagAllChannels, 0, 0, 0, true},
      {"reflection ray", rayFlagReflection, 1, 0, 0, false},
      {"reflection ray, matte for secondary rays", rayFlagReflection, 1, 0, 1, true},
      {"reflection after a diffuse bounce, matte for secondary rays", rayFlagReflection, 2, 1, 1, false},
      {"shadow ray", rayFlagAllChannels | rayFlagShadow, 0, 0, 1, false},
      {"pass-through camera ray", rayFlagAllChannels | rayFlagPassThrough, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedWrapper w;
    w.set("matte_surface", true);
    w.set("matte_for_secondary_rays", c.secondary);
    w.frame();
    MatteContext rc;
    rc.rayFlags = c.flags;
    rc.rayDepth = c.depth;
    rc.giDepth = c.giDepth;
    w.shade(rc);
    // The matte flag that shading leaves in the context tells which path was taken, without
    // looking at the colour.
    EXPECT_EQ((rc.surfaceFlags & surfaceFlagMatte) != 0, c.matte);
  }
}

// For this opaque base, contribution 0.5 splits alpha into 0.5 and alpha transparency 0.5, while
// -1 clears both, so -1 is a hole in the alpha and not a transparent surface. Without the alpha
// channel flag the contribution is ignored. On GI rays the colour is scaled, 0.2 * 0.5 = 0.1, and
// alpha is left alone.
TEST(MtlWrapperTest, AlphaContributionAndGeneratedGI) {
  struct Case {
    const char* what;
    float contribution;
    unsigned flags, channelFlags;
    float generateGI;
    Color color, alpha, alphaTransparency;
  } cases[] = {
      {"contribution 1", 1, rayFlagAllChannels, channelFlagAllChannels, 1, {0.2f, 0.4f, 0.6f}, {1, 1, 1}, {0, 0, 0}},
      {"contribution -1", -1, rayFlagAllChannels, channelFlagAllChannels, 1, {0.2f, 0.4f, 0.6f}, {0, 0, 0}, {0, 0, 0}},
      {"contribution 0.5", 0.5f, rayFlagAllChannels, channelFlagAllChannels, 1, {0.2f, 0.4f, 0.6f},
       {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {"contribution 0 without the alpha flag", 0, rayFlagAllChannels, 0, 1, {0.2f, 0.4f, 0.6f}, {1, 1, 1}, {0, 0, 0}},
      {"GI ray, generate_gi 0.5", 1, rayFlagGI, 0, 0.5f, {0.1f, 0.2f, 0.3f}, {1, 1, 1}, {0, 0, 0}},
      {"GI ray, generate_gi 0", 1, rayFlagGI, 0, 0, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedWrapper w;
    w.set("alpha_contribution", c.contribution);
    w.set("generate_gi", c.generateGI);
    w.frame();
    MatteContext rc;
    rc.rayFlags = c.flags;
    rc.channelFlags = c.channelFlags;
    const ShadeResult r = w.shade(rc);
    expectColorNear(r.color, c.color, "colour");
    expectColorNear(r.alpha, c.alpha, "alpha");
    expectColorNear(r.alphaTransparency, c.alphaTransparency, "alpha transparency");
  }
}

// The ray depth is 1 in every row, so the ray's flags and the plug-in type alone make the
// difference.
TEST(MtlWrapperTest, TheMayaWrapperShowsReflectedAndRefractedRaysOpaqueBlack) {
  struct Case {
    const char* type;
    unsigned flags;
    bool black;
  } cases[] = {{"MtlWrapperMaya", rayFlagReflection, true},
               {"MtlWrapperMaya", rayFlagRefraction, true},
               {"MtlWrapperMaya", rayFlagAllChannels, false},
               {"MtlWrapper", rayFlagReflection, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " flags " + std::to_string(c.flags));
    LoadedWrapper w(c.type);
    w.frame();
    MatteContext rc;
    rc.rayFlags = c.flags;
    rc.rayDepth = 1;
    const ShadeResult r = w.shade(rc);
    // A blocked ray never reaches the base: the black is the wrapper's own result and not a scaled
    // base colour.
    EXPECT_EQ(w.base.shades, c.black ? 0 : 1);
    if (c.black) {
      expectColorNear(r.color, Color(0.0f), "colour");
      expectColorNear(r.transparency, Color(0.0f), "transparency");
      expectColorNear(r.alpha, Color(1.0f), "alpha");
    } else {
      expectColorNear(r.color, Color(0.2f, 0.4f, 0.6f), "colour");
    }
  }
}

// A GI ray that leaves one matte and hits another must bring nothing back, or the second matte
// would light the first. All four results are zero, alpha included, which sets this apart from the
// opaque black of a blocked ray.
TEST(MtlWrapperTest, AMatteSeenFromAnotherMatteIsEmpty) {
  LoadedWrapper spawner, seen;
  for (LoadedWrapper* w : {&spawner, &seen}) {
    w->set("matte_surface", true);
    w->set("matte_for_secondary_rays", 1);
    w->frame();
  }
  MatteContext parent, child;
  // The parent is shaded before the child because the child's test depends on what this shade
  // leaves in the parent context.
  spawner.shade(parent);
  child.parent = &parent;
  child.rayFlags = rayFlagGI;
  child.rayDepth = 1;
  ChannelSums channels;
  child.channels = &channels;
  const ShadeResult r = seen.shade(child);
  for (const Color& c : {r.color, r.transparency, r.alpha, r.alphaTransparency}) expectColorNear(c, Color(0.0f), "result");
  // The channels are cleared as well as the result, and the base is not asked to shade at all.
  EXPECT_EQ(channels.resets, 1);
  EXPECT_EQ(seen.base.shades, 0);

  // Its BSDF has no base and shows nothing when traced.
  BSDFSampler* b = seen.bsdfs->newBSDF(child, 0, nullptr);
  ASSERT_NE(b, nullptr);
  // The wrapper still lends a BSDF of its own, so the caller gets no null, but it borrows none
  // from the base.
  EXPECT_EQ(seen.base.lent, 0);
  b->getBRDF(bsdfSideFront)->traceForward(child, 1);
  expectColorNear(child.mtlresult.alpha, Color(0.0f), "traced alpha");
  seen.bsdfs->deleteBSDF(child, b, nullptr);
}

TEST(MtlWrapperTest, BSDFsCarryTheBaseAndComeBack) {
  LoadedWrapper w;
  w.set("matte_surface", true);
  w.set("generate_caustics", 0.25f);
  w.frame();
  MatteContext rc;
  // The base's BSDF is made with the wrapper's surface properties in the
  // context (the caustics multiplier a glossy base reads).
  std::vector<BSDFSampler*> lent;
  // All 25 are held at the same time, so each needs its own wrapper BSDF and its own loan from the
  // base; the base's count must match.
  for (int i = 0; i < 25; i++) lent.push_back(w.bsdfs->newBSDF(rc, 0, nullptr));
  ASSERT_NE(w.base.seenProperties, nullptr);
  EXPECT_FLOAT_EQ(surfacePropertiesOf(w.base.seenProperties)->properties.generateCaustics, 0.25f);
  EXPECT_EQ(w.base.lent, 25);
  // The camera ray's matte BSDF is its own BRDF: traced, it is opaque black.
  BRDFSampler* brdf = lent[0]->getBRDF(bsdfSideFront);
  EXPECT_NE(brdf, w.base.bsdf.getBRDF(bsdfSideFront));
  brdf->traceForward(rc, 1);
  expectColorNear(rc.mtlresult.alpha, Color(1.0f), "alpha");
  // Giving back a wrapper's BSDF must also give back the base's BSDF inside it; a missed one would
  // leave the count above 0.
  for (BSDFSampler* b : lent) w.bsdfs->deleteBSDF(rc, b, nullptr);
  EXPECT_EQ(w.base.lent, 0);
  // A reflection ray's BSDF hands the base's BRDF on.
  rc.rayFlags = rayFlagReflection;
  // matte_for_secondary_rays is not set in this test, so a reflection ray stays off the matte path
  // and gets the base's own BRDF pointer.
  rc.rayDepth = 1;
  BSDFSampler* b = w.bsdfs->newBSDF(rc, 0, nullptr);
  EXPECT_EQ(b->getBRDF(bsdfSideFront), w.base.bsdf.getBRDF(bsdfSideFront));
  w.bsdfs->deleteBSDF(rc, b, nullptr);
}

// A glossy BRDF plug-in as the base: on caustics rays its reflection colour
// is times the wrapper's generate_caustics, on other rays it is its own.
TEST(MtlWrapperTest, GenerateCausticsScalesAGlossyBase) {
  LoadedWrapper w;
  // The Blinn library has to be loaded before the manager can make a plug-in of that name.
  w.load("tesk_BRDFBlinn");
  Plugin* blinn = w.manager->newPluginByName("BRDFBlinn", nullptr, 0);
  ASSERT_NE(blinn, nullptr);
  auto* blinnPart = static_cast<TeskPluginInterface*>(blinn->getInterface(EXT_TESK_PLUGIN));
  blinnPart->setParameter(new TeskPluginParameter("color", TeskParamValue::ofColor(Color(0.8f, 0.6f, 0.4f))));
  w.set("base_material", static_cast<PluginBase*>(blinn));
  w.set("generate_caustics", 0.25f);
  // The base is begun by hand before w.frame(), so it is ready when the wrapper begins its frame.
  blinnPart->renderBegin(&w.renderer);
  blinnPart->frameBegin(&w.renderer);
  w.frame();
  Color filter[2];
  // The two rays differ in the caustics flag alone, so any change in the filter colour comes from
  // it.
  const unsigned flags[2] = {rayFlagReflection, rayFlagReflection | rayFlagCaustics};
  for (int k = 0; k < 2; k++) {
    MatteContext rc;
    rc.rayFlags = flags[k];
    rc.rayDepth = 1;
    BSDFSampler* b = w.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(b, nullptr);
    // The cast holds only because the wrapper, with its matte off, hands on the base's BRDF
    // unchanged, and that base is a Blinn. It would be invalid on a BRDF of the wrapper's own.
    auto* glossy = static_cast<BlinnBSDF*>(b->getBRDF(bsdfSideFront));
    ASSERT_NE(glossy, nullptr);
    // Copied out while the BSDF is still on loan, since it is given back on the next line.
    filter[k] = glossy->filterColor;
    w.bsdfs->deleteBSDF(rc, b, nullptr);
  }
  // Guards the comparison below, which a black reflection colour would pass for any multiplier.
  EXPECT_GT(filter[0].r, 0.1f);
  expectColorNear(filter[1], filter[0] * 0.25f, "caustics reflection colour");
  blinnPart->frameEnd(&w.renderer);
  blinnPart->renderEnd(&w.renderer);
}

// A bad value must neither stop the render nor spread: a missing base shades as opaque black, and
// a NaN multiplier becomes 1. Each gives one message that names the parameter.
TEST(MtlWrapperTest, BadValuesAreReportedOnceAndFallBack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct NoMaterial : PluginBase {
  } notAMaterial;
  {
    SCOPED_TRACE("base_material names no material");
    LoadedWrapper w;
    w.set("base_material", static_cast<PluginBase*>(&notAMaterial));
    w.frame();
    // The second frame repeats the same fault; the single message expected below shows that it is
    // not reported again.
    w.frame();
    MatteContext rc;
    const ShadeResult r = w.shade(rc);
    expectColorNear(r.color, Color(0.0f), "colour");
    expectColorNear(r.alpha, Color(1.0f), "alpha");
    // Without a base material there is no BSDF to lend, so callers must be ready for null.
    EXPECT_EQ(w.bsdfs->newBSDF(rc, 0, nullptr), nullptr);
    const auto m = w.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("wrap"), std::string::npos);
    EXPECT_NE(m[0].find("base_material"), std::string::npos);
  }
  struct Case {
    const char* parameter;
    float value;
  } cases[] = {{"alpha_contribution", nan}, {"generate_gi", nan}, {"shadow_brightness", nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    LoadedWrapper w;
    w.set(c.parameter, c.value);
    w.frame();
    MatteContext rc;
    // Adds the GI flag to the context's default flags, because generate_gi acts on GI rays only. A
    // NaN that got through would fail the checks below, as EXPECT_NEAR does not accept NaN.
    rc.rayFlags |= rayFlagGI;
    const ShadeResult r = w.shade(rc);
    // The fallback is 1: the base's result as it is.
    expectColorNear(r.color, Color(0.2f, 0.4f, 0.6f), "colour");
    expectColorNear(r.alpha, Color(1.0f), "alpha");
    const auto m = w.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find(c.parameter), std::string::npos);
  }
}

}  // namespace
