// MtlBump's own shade through the loaded library over a recording base
// material: the empty result without a usable base, the base's own shade
// when there is nothing to bump, the shadow ray's transparency from the
// wrapped BSDF, and the core's shading of the wrapped BSDF otherwise.
#include "shading/materials/bump/tests/LoadedBump.h"
#include "framework/Shadeable.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

using namespace TUtils;
using namespace TUtils::BumpTest;

namespace {

// Stands in for the surface data that shade() requires as an argument. Its own shade does nothing
// and it offers no interface, so whatever lands in rc.mtlresult came from MtlBump or its base.
struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

// Compares channel by channel, so a failure shows which channel is off; the caller's SCOPED_TRACE
// adds which case it was.
void expectColor(const Color& a, const Color& e) {
  EXPECT_FLOAT_EQ(a.r, e.r);
  EXPECT_FLOAT_EQ(a.g, e.g);
  EXPECT_FLOAT_EQ(a.b, e.b);
}

TEST(MtlBumpTest, Shade) {
  // With map type 4 this colour is read as a normal: 2 * 1 - 1 = 1 and 2 * 0.5 - 1 = 0 give (1, 0,
  // 0), far from any unbumped normal along z.
  FieldTexture normalColor(Color(1, 0.5f, 0.5f));
  struct Case {
    const char* label;
    // The last two flags decide which interface ids RecordingBase answers: with baseIsMaterial
    // false, asking it for EXT_MATERIAL yields null although the plug-in is set.
    bool base, baseIsMaterial, baseHasBSDF;
    float amount;
    bool shadow;
    // What the result must be.
    int baseShades, basesMade;
    ShadeResult expected;
  };
  ShadeResult empty;
  empty.color = Color(0.0f);
  empty.transparency = Color(0.0f);
  empty.alpha = Color(1.0f);
  empty.alphaTransparency = Color(0.0f);
  // RecordingBase::shade writes the colour alone, so the other fields must still hold what clear()
  // gave them.
  ShadeResult byBase;
  byBase.clear();
  byBase.color = Color(0.5f);
  ShadeResult shadow;
  const Color t(0.25f, 0.5f, 0.75f);
  shadow.color = Color(0.0f);
  shadow.transparency = t;
  // Alpha is one minus the transparency per channel: 1 - 0.25 = 0.75, 1 - 0.5 = 0.5, 1 - 0.75 =
  // 0.25.
  shadow.alpha = Color(0.75f, 0.5f, 0.25f);
  shadow.alphaTransparency = t;
  const Case cases[] = {
      {"no base", false, false, false, 1, false, 0, 0, empty},
      {"a base that is no material", true, false, true, 1, false, 0, 0, empty},
      {"a material without BSDFs", true, true, false, 1, false, 0, 0, empty},
      {"amount 0: the base's own shade", true, true, true, 0, false, 1, 0, byBase},
      {"a shadow ray: the wrapped BSDF's transparency", true, true, true, 1, true, 0, 1, shadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedBump bump("MtlBump");
    ASSERT_TRUE(bump.ok() && bump.material);
    // A new base per case starts the shade, made and deleted counts at zero.
    RecordingBase base;
    base.material = c.baseIsMaterial;
    base.bsdf = c.baseHasBSDF;
    if (c.base) bump.set("base_mtl", static_cast<PluginBase*>(&base));
    bump.set("bump_tex_color", static_cast<PluginBase*>(&normalColor));
    bump.set("map_type", 4);
    bump.set("bump_tex_mult", c.amount);
    bump.frame();
    ShadingTestContext rc;
    rc.mtlresult.clear();
    if (c.shadow) rc.rayFlags |= rayFlagShadow;
    NoShadeData data;
    bump.material->shade(rc, data);
    EXPECT_EQ(base.shaded, c.baseShades);
    // Must stop the test on a mismatch, since made[0] is read next. The base keeps its BSDFs after
    // deleteBSDF, so reading one here is still valid.
    ASSERT_EQ(int(base.made.size()), c.basesMade);
    if (c.basesMade) {
      EXPECT_NEAR(base.made[0].madeNormal.x, 1, 1e-6) << "built on the bumped normal";
      EXPECT_EQ(base.deleted.size(), 1u) << "given back";
    }
    expectColor(rc.mtlresult.color, c.expected.color);
    expectColor(rc.mtlresult.transparency, c.expected.transparency);
    expectColor(rc.mtlresult.alpha, c.expected.alpha);
    expectColor(rc.mtlresult.alphaTransparency, c.expected.alphaTransparency);
  }
}

TEST(MtlBumpTest, CameraRayShadesTheWrappedBSDFThroughTheCore) {
  FieldTexture normalColor(Color(1, 0.5f, 0.5f));
  LoadedBump bump("MtlBump");
  RecordingBase base;
  base.material = true;
  bump.set("base_mtl", static_cast<PluginBase*>(&base));
  bump.set("bump_tex_color", static_cast<PluginBase*>(&normalColor));
  bump.set("map_type", 4);
  bump.frame();
  // No shadow flag is set and the bump amount keeps its default, so neither the transparency
  // shortcut nor the base's own shade applies.
  ShadingTestContext rc;
  NoShadeData data;
  bump.material->shade(rc, data);
  EXPECT_EQ(base.shaded, 0);
  ASSERT_EQ(base.made.size(), 1u);
  EXPECT_EQ(base.made[0].traces, 1) << "traced forward once, with the bumped normal";
  EXPECT_NEAR(base.made[0].tracedNormal.x, 1, 1e-6);
  EXPECT_EQ(base.deleted.size(), 1u);
}

}  // namespace
