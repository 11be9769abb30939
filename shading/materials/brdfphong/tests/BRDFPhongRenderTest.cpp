// The Phong BRDF through tesk-render: white furnaces (a faceted sphere with a
// white, opaque Phong surface inside a uniform environment of radiance 1
// never shows more than 1 + 0.02) at glossiness 0.3, 0.6 and 0.9; texture
// parameters naming no texture are reported once and left out while the
// scene renders on.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

FurnaceScene phongFurnace(const std::string& params) { return smallSphereFurnace("BRDFPhong", params, 8); }

TEST(BRDFPhongRenderTest, WhiteFurnaceNeverAboveOne) {
  for (const char* glossiness : {"0.3", "0.6", "0.9"}) {
    SCOPED_TRACE(glossiness);
    const FurnaceScene s = phongFurnace(std::string(R"({"subdivs": 3, "hilightGlossiness": )") + glossiness +
                                        R"(, "reflectionGlossiness": )" + glossiness + "}");
    const FurnaceRender r = renderFurnaceMean(s, "Phong at " + std::string(glossiness));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 8);
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_LE(m.rgb[ch], 1.02) << "channel " << ch;
      EXPECT_GT(m.rgb[ch], 0.3) << "channel " << ch;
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
