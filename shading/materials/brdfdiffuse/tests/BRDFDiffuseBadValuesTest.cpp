// Values from the scene that the plug-ins cannot shade with: NaN or infinite
// colours, multipliers and roughness, and texture parameters naming a
// plug-in that is not a texture. Each gives one warning naming the plug-in
// and the parameter (however many frames), and the BSDF gets the
// untextured value.
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfdiffuse/tests/LoadedDiffuse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace TUtils;
using namespace TUtils::DiffuseTest;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

TEST(BRDFDiffuseBadValuesTest, ReportedOnceAndReplaced) {
  // Grey 0.25 differs from every expected colour below, so a texture used by mistake shows in the
  // result.
  TestTexture texture(AColor(Color(0.25f), 1));
  NotATexture node;
  // One bad value: set puts it on a fresh plug-in, param is the name the warning must carry, and
  // the two colours are what the BSDF must hold afterwards.
  struct Case {
    const char* label;
    const char* type;
    const char* param;
    std::function<void(LoadedDiffuse&)> set;
    Color diffuse, transparency;
  };
  const Case cases[] = {
      {"NaN colour: the default white", "BRDFDiffuse", "color",
       [](LoadedDiffuse& m) { m.set("color", Color(0.5f, nan, 0.5f)); }, Color(1.0f), Color(0.0f)},
      {"infinite transparency: opaque", "BRDFDiffuse", "transparency",
       [](LoadedDiffuse& m) { m.set("transparency", Color(inf)); }, Color(1.0f), Color(0.0f)},
      {"NaN colour multiplier: the texture is not used", "BRDFDiffuse", "color_tex_mult",
       [&](LoadedDiffuse& m) {
         // 0.5 is neither the default white nor the texture's 0.25, so the result tells which of
         // the three was used.
         m.set("color", Color(0.5f));
         m.set("color_tex", &texture);
         m.set("color_tex_mult", nan);
       },
       Color(0.5f), Color(0.0f)},
      {"infinite transparency multiplier", "BRDFDiffuse", "transparency_tex_mult",
       [&](LoadedDiffuse& m) {
         // Used at full strength, the texture would give transparency 0.25 and a diffuse colour of
         // 0.75 instead of 1 and 0.
         m.set("transparency_tex", &texture);
         m.set("transparency_tex_mult", -inf);
       },
       Color(1.0f), Color(0.0f)},
      {"NaN roughness: Lambert", "BRDFDiffuse", "roughness",
       [](LoadedDiffuse& m) { m.set("roughness", TeskParamValue::ofFloat(nan)); }, Color(1.0f), Color(0.0f)},
      {"colour texture naming no texture: the constant", "BRDFDiffuse", "color_tex",
       [&](LoadedDiffuse& m) {
         m.set("color", Color(0.5f));
         m.set("color_tex", &node);
       },
       Color(0.5f), Color(0.0f)},
      {"infinite constant colour texture", "BRDFDiffuse", "color_tex",
       [](LoadedDiffuse& m) {
         // The bad value here is a plain colour given to the texture parameter; the result must
         // fall back to color, 0.5.
         m.set("color", Color(0.5f));
         m.set("color_tex", TeskParamValue::ofColor(Color(inf)));
       },
       Color(0.5f), Color(0.0f)},
      {"forSSS: back colour naming no texture", "BRDFDiffuse_forSSS", "back_color",
       [&](LoadedDiffuse& m) { m.set("back_color", &node); }, Color(1.0f), Color(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDiffuse m(c.type);
    ASSERT_TRUE(m.ok());
    c.set(m);
    // Two frames, because a warning repeated at each frameBegin would make two messages and fail
    // the count below.
    m.frame();
    m.frame();
    const std::vector<std::string> messages = m.messages();
    // Fatal on a mismatch, since the next check reads messages[0].
    ASSERT_EQ(messages.size(), 1u);
    // The space after the name ends the match, so a warning about color_tex_mult can't pass for
    // one about color_tex.
    EXPECT_NE(messages[0].find(std::string("[") + c.type + "] diffuse1: " + c.param + " "), std::string::npos)
        << messages[0];
    ShadingTestContext rc;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    // Valid for both plug-ins: MyDiffuseBRDF_forSSS derives from MyDiffuseBRDF and adds nothing.
    auto* b = static_cast<MyDiffuseBRDF*>(bsdf);
    EXPECT_EQ(b->diffuseColor, c.diffuse);
    EXPECT_EQ(b->transparency, c.transparency);
    // Holds in every case, not only for the NaN roughness, as no case sets a usable one.
    EXPECT_EQ(b->roughness, 0);
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
}

}  // namespace
