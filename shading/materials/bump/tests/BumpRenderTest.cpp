// The bump plug-ins through tesk-render: MtlBump and BRDFBump over the same
// base (the test material, which is both a material and a BSDF provider)
// and the same noise bump give the same picture, and that picture is not
// the unbumped one; the screen-normal channel of a bumped sine height field
// holds its analytic normal.
#include "framework/base/Vector.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Lit by the sun alone: MtlBump takes the light before it traces, BRDFBump
  // through the core's traceForward, and an environment's light samples would
  // draw their random numbers in another order.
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
    r.scene.env = 0;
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

TEST(BumpRenderTest, MtlBumpLightsItsBaseAsTheBaseWouldAndNamesABaseThatIsNoMaterial) {
  // The ramp material lights its BSDF in its own shade (its traceForward
  // only traces); bumped, the core's light of the wrapped BSDF must light it
  // as much (a dark ramp colour, so that the ramp's clamp at 1 stays out of
  // it). A BRDF plug-in where a material belongs is named, and black.
  const std::string ramp =
      R"({"type": "MtlMayaRamp", "name": "ramp", "params": {"color_positions": [0, 1], "color_colors": [[0.2, 0.15, 0.1], [0.2, 0.15, 0.1]], "color_interpolations": [1, 1]}},
      {"type": "BRDFTeskMtl", "name": "std", "params": {"diffuse": [0.8, 0.6, 0.4]}})";
  const std::string bump = R"(, "bump_tex_color": "@noise", "bump_tex_mult": 0.3})";
  struct Render {
    const char* label;
    FurnaceScene scene;
    double minMean, maxMean;  // the object's mean red
    const char* warning;      // what the messages must say once, or null for none
  };
  Render renders[] = {
      {"the ramp alone", bumpScene("MtlMayaRamp", R"({"color_positions": [0, 1], "color_colors": [[0.2, 0.15, 0.1], [0.2, 0.15, 0.1]], "color_interpolations": [1, 1]})"), 0.05, 1, nullptr},
      {"the ramp bumped", bumpScene("MtlBump", R"({"base_mtl": "@ramp")" + bump), 0.05, 1, nullptr},
      {"a BRDF as base material", bumpScene("MtlBump", R"({"base_mtl": "@std")" + bump), 0, 0,
       "[MtlBump] mtl: base_mtl names a plug-in that is no material; the surface renders black"},
  };
  MtlTempFolder dir;
  double means[3] = {};
  for (size_t i = 0; i < 3; i++) {
    Render& r = renders[i];
    SCOPED_TRACE(r.label);
    r.scene.extraPlugins += ",\n" + ramp;
    Image image, depth;
    std::string errors;
    ASSERT_TRUE(renderFurnace(dir, "ramp" + std::to_string(i), r.scene, image, depth, errors)) << errors;
    if (r.warning) EXPECT_EQ(occurrences(errors, r.warning), 1) << errors;
    else EXPECT_EQ(errors, "");
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 100);
    means[i] = m.rgb[0];
    EXPECT_GE(m.rgb[0], r.minMean);
    EXPECT_LE(m.rgb[0], r.maxMean);
  }
  EXPECT_NEAR(means[1], means[0], 0.25 * means[0]) << "the bump moves the light about, it does not take it away";
}

TEST(BumpRenderTest, TheScreenNormalChannelOfASineHeightFieldHoldsItsAnalyticNormal) {
  // The plane y = 0 seen straight down by an orthographic view one unit
  // wide, whose screen x is world +x and screen y (down the image) world
  // +z; the ray direction is -y. The height h = A sin(k x) bumps it through
  // the texture's differences (map type 0): the analytic normal is
  // n = (-h'(x), 1, 0) / |...|, whose coordinates in the basis X = +x,
  // Y = +z, D = -y, negated, are (-n.x, -n.z, n.y).
  const double A = 0.05, k = 2 * M_PI;
  const int width = 64, height = 4;
  const std::string scene = R"({
  "render": {"width": 64, "height": 4, "samples": 1, "jitter": false, "channels": [131]},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": 1}},
    {"type": "LightDirect", "name": "sun", "params": {"intensity": 1}},
    {"type": "GeomStaticMesh", "name": "plane", "params": {"vertices": [[-2, 0, -2], [2, 0, -2], [2, 0, 2], [-2, 0, 2]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "TestWaveTexture", "name": "wave", "params": {"amplitude": 0.05, "wavelength": 1}},
    {"type": "BRDFDiffuse", "name": "base", "params": {}},
    {"type": "BRDFBump", "name": "bump", "params": {"base_brdf": "@base", "bump_tex_color": "@wave", "map_type": 0}},
    {"type": "Node", "name": "ground", "params": {"geometry": "@plane", "material": "@bump"}}
  ]})";
  MtlTempFolder dir;
  Image image, normals;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene, image, errors)) << errors;
  EXPECT_EQ(errors, "");
  ASSERT_TRUE(readEXR(dir.file("out.131.exr"), normals, errors)) << errors;
  ASSERT_EQ(normals.width, width);
  ASSERT_EQ(normals.height, height);
  double worst = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const double wx = (x + 0.5) / width - 0.5;  // the pixel centre's world x
      const Vector n = normalize(Vector(float(-A * k * std::cos(k * wx)), 1, 0));
      const Vector expected(-n.x, -n.z, n.y);
      const float* c = normals.pixel(x, y);
      const double cosine = std::min(1.0, double(dotf(normalize(Vector(c[0], c[1], c[2])), expected)));
      worst = std::max(worst, std::acos(cosine) * 180 / M_PI);
    }
  EXPECT_LT(worst, 2.0) << "degrees";
}

}  // namespace
