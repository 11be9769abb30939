// The Phong BRDF through tesk-render: white furnaces (a white, opaque Phong
// quad inside a uniform environment of radiance 1, seen at a narrow field
// of view) read the lobe's albedo, which is 1 in closed form wherever the
// lobe (n + 1) cos^n about the mirror direction lies above the surface
// (head-on at any glossiness, and a narrow lobe seen at 60 degrees); the
// faceted sphere's furnace never shows more than 1 + 0.02; texture
// parameters naming no texture are reported once and left out while the
// scene renders on.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

FurnaceScene phongFurnace(const std::string& params) { return smallSphereFurnace("BRDFPhong", params, 8); }

std::string glossiness(const char* g) {
  return std::string(R"({"subdivs": 3, "hilightGlossiness": )") + g + R"(, "reflectionGlossiness": )" + g + "}";
}

TEST(BRDFPhongRenderTest, WhiteFurnaceReadsTheClosedForm) {
  struct Case {
    const char* glossiness;
    double viewDegrees;
  };
  // The whole lobe above the surface: the albedo is exactly 1.
  const Case cases[] = {{"0.3", 0}, {"0.6", 0}, {"0.9", 0}, {"0.9", 60}};
  for (const Case& c : cases) {
    const std::string label = std::string("Phong at ") + c.glossiness + ", view at " + std::to_string(int(c.viewDegrees));
    SCOPED_TRACE(label);
    const FurnaceRender r = renderFurnaceMean(quadFurnace("BRDFPhong", glossiness(c.glossiness), c.viewDegrees, 8), label);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 2);
    for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(m.rgb[ch], 1, 0.02) << "channel " << ch;
  }
}

TEST(BRDFPhongRenderTest, WhiteFurnaceNeverAboveOne) {
  for (const char* g : {"0.3", "0.6", "0.9"}) {
    SCOPED_TRACE(g);
    const FurnaceRender r = renderFurnaceMean(phongFurnace(glossiness(g)), "Phong at " + std::string(g));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 8);
    // Grazing pixels lose what the lobe sends below the surface that the
    // light samples do not find again; never more than a tenth.
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_LE(m.rgb[ch], 1.02) << "channel " << ch;
      EXPECT_GT(m.rgb[ch], 0.9) << "channel " << ch;
    }
  }
}

TEST(BRDFPhongRenderTest, ParametersNamingNoTextureAreReportedAndLeftOut) {
  const FurnaceScene s = phongFurnace(
      R"({"subdivs": 2, "reflectionGlossiness_tex": "@mesh", "hilightGlossiness_tex": "@object", "color_tex": "@mesh"})");
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "bad", s, image, depth, errors)) << errors;
  for (const char* param : {"reflectionGlossiness_tex", "hilightGlossiness_tex", "color_tex"}) {
    SCOPED_TRACE(param);
    const std::string warning = std::string("[BRDFPhong] mtl: ") + param + " names a plug-in that is not a texture";
    EXPECT_EQ(occurrences(errors, warning), 1) << errors;
  }
  const Mean m = objectMean(image, depth);
  ASSERT_GT(m.pixels, image.width * image.height / 8);
  for (int ch = 0; ch < 3; ch++) {
    EXPECT_LE(m.rgb[ch], 1.02) << "channel " << ch;
    EXPECT_GT(m.rgb[ch], 0.3) << "channel " << ch;
  }
}

}  // namespace
