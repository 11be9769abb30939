// The mirror through tesk-render: a white, opaque mirror sphere inside a
// uniform environment of radiance 1 shows the environment, 1 within 1%; a
// black one (below the cutoff) shows nothing; texture parameters naming no
// texture are reported once and left out while the scene renders on.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

TEST(BRDFMirrorRenderTest, WhiteFurnace) {
  struct Case {
    const char* label;
    const char* params;
    double low, high;
  };
  for (const Case& c : {Case{"white", "{}", 0.99, 1.01}, Case{"black", R"({"color": [0, 0, 0]})", -1e-6, 1e-6}}) {
    SCOPED_TRACE(c.label);
    const FurnaceScene s = smallSphereFurnace("BRDFMirror", c.params, 4);
    const FurnaceRender r = renderFurnaceMean(s, std::string(c.label) + " mirror");
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 8);
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_GE(m.rgb[ch], c.low) << "channel " << ch;
      EXPECT_LE(m.rgb[ch], c.high) << "channel " << ch;
    }
  }
}

TEST(BRDFMirrorRenderTest, ParametersNamingNoTextureAreReportedAndLeftOut) {
  const FurnaceScene s = smallSphereFurnace(
      "BRDFMirror", R"({"color": [0.5, 0.5, 0.5], "color_tex": "@mesh", "transparency_tex": "@object"})", 4);
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "bad", s, image, depth, errors)) << errors;
  for (const char* param : {"color_tex", "transparency_tex"}) {
    SCOPED_TRACE(param);
    const std::string warning = std::string("[BRDFMirror] mtl: ") + param + " names a plug-in that is not a texture";
    EXPECT_EQ(occurrences(errors, warning), 1) << errors;
  }
  const Mean m = objectMean(image, depth);
  ASSERT_GT(m.pixels, image.width * image.height / 8);
  for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(m.rgb[ch], 0.5, 0.01) << "the constant colour, opaque";
}

}  // namespace
