// The bump plug-ins through tesk-render: MtlBump and BRDFBump over the same
// base (the test material, which is both a material and a BSDF provider)
// and the same noise bump give the same picture, and that picture is not
// the unbumped one.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

FurnaceScene bumpScene(const std::string& type, const std::string& params) {
  FurnaceScene s;
  s.materialType = type;
  s.mtlParams = params;
  s.meshParams = facetedSphereParams(12, 24);
  s.env = 0.2f;
  s.samples = 4;
  s.width = s.height = 32;
  s.extraPlugins =
      R"({"type": "TestBSDFMtl", "name": "base", "params": {"bsdf": "diffuse", "color": [0.8, 0.6, 0.4]}},
      {"type": "UVWGenObjectBBox", "name": "box", "params": {}},
      {"type": "TexNoiseMax", "name": "noise", "params": {"uvwgen": "@box", "size": 0.15}},
      {"type": "LightDirect", "name": "sun", "params": {"transform": {"matrix": [[0.8, -0.36, -0.48], [0, 0.8, -0.6], [0.6, 0.48, 0.64]], "offset": [0, 0, 6]}, "intensity": 2}})";
  return s;
}

double maxDifference(const Image& a, const Image& b) {
  double d = 0;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i++)
    d = std::max(d, double(std::fabs(a.rgba[i] - b.rgba[i])));
  return d;
}

TEST(BumpRenderTest, MtlBumpAndBRDFBumpGiveTheSamePicture) {
  const std::string bump = R"("bump_tex_color": "@noise", "bump_tex_mult": 0.5)";
  struct Render {
    const char* label;
    FurnaceScene scene;
    Image image, depth;
  };
  Render renders[] = {
      {"MtlBump", bumpScene("MtlBump", R"({"base_mtl": "@base", )" + bump + "}")},
      {"BRDFBump", bumpScene("BRDFBump", R"({"base_brdf": "@base", )" + bump + "}")},
      {"unbumped", bumpScene("BRDFBump", R"({"base_brdf": "@base", "bump_tex_color": "@noise", "bump_tex_mult": 0})")},
  };
  MtlTempFolder dir;
  for (Render& r : renders) {
    SCOPED_TRACE(r.label);
    std::string errors;
    ASSERT_TRUE(renderFurnace(dir, r.label, r.scene, r.image, r.depth, errors)) << errors;
    EXPECT_EQ(errors, "");
    ASSERT_EQ(r.image.width, 32);
  }
  EXPECT_LE(maxDifference(renders[0].image, renders[1].image), 1e-6);
  EXPECT_GT(maxDifference(renders[1].image, renders[2].image), 0.02) << "the bump shows";
  const Mean m = objectMean(renders[1].image, renders[1].depth);
  EXPECT_GT(m.pixels, 100);
  EXPECT_GT(m.rgb[0], 0.05) << "lit";
}

}  // namespace
