// BRDFDiffuse through tesk-render: white furnaces (a faceted sphere inside a
// uniform environment of radiance 1 shows 1 within 1% when white, its
// colour when coloured, and never more than 1 with Oren-Nayar roughness),
// and a scene whose texture parameters name plug-ins that are no textures:
// one warning per parameter naming the plug-in, the untextured values
// rendered.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

FurnaceScene diffuseFurnace(const std::string& mtlParams, int samples) {
  return closeSphereFurnace("BRDFDiffuse", mtlParams, samples);
}

TEST(BRDFDiffuseRenderTest, WhiteFurnace) {
  struct Case {
    const char* label;
    const char* params;
    bool atMost;  // else near
    float rgb[3];
    double tolerance;  // near: relative; atMost: the noise margin above
  };
  const Case cases[] = {
      {"white", "{}", false, {1, 1, 1}, 0.01},
      {"coloured", R"({"color": [0.2, 0.5, 0.8]})", false, {0.2f, 0.5f, 0.8f}, 0.01},
      {"coloured through a half multiplier of a constant texture",
       R"({"color": [0.2, 0.2, 0.2], "color_tex": [0.6, 0.6, 0.6], "color_tex_mult": 0.5})", false,
       {0.4f, 0.4f, 0.4f}, 0.01},
      {"Oren-Nayar roughness 1", R"({"roughness": 1})", true, {1, 1, 1}, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const FurnaceRender r = renderFurnaceMean(diffuseFurnace(c.params, 64), c.label);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 4);
    for (int ch = 0; ch < 3; ch++) {
      if (c.atMost) {
        EXPECT_LE(m.rgb[ch], c.rgb[ch] + c.tolerance) << "channel " << ch;
        EXPECT_GT(m.rgb[ch], 0.7) << "channel " << ch;
      } else {
        EXPECT_NEAR(m.rgb[ch], c.rgb[ch], c.tolerance * c.rgb[ch]) << "channel " << ch;
      }
    }
  }
}

TEST(BRDFDiffuseRenderTest, ParametersNamingNoTextureAreReportedAndLeftOut) {
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  FurnaceScene s = diffuseFurnace(
      R"({"color": [0.5, 0.5, 0.5], "color_tex": "@mesh", "transparency_tex": "@object", "roughness": "@mesh"})", 16);
  ASSERT_TRUE(renderFurnace(dir, "bad", s, image, depth, errors)) << errors;
  for (const char* param : {"color_tex", "transparency_tex", "roughness"}) {
    SCOPED_TRACE(param);
    const std::string warning = std::string("[BRDFDiffuse] mtl: ") + param + " names a plug-in that is not a texture";
    EXPECT_EQ(occurrences(errors, warning), 1) << errors;
  }
  const Mean m = objectMean(image, depth);
  ASSERT_GT(m.pixels, image.width * image.height / 4);
  for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(m.rgb[ch], 0.5, 0.02) << "the constant colour, opaque, Lambert";
}

}  // namespace
