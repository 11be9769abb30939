// Mtl2Sided through tesk-render: in a white furnace, a leaf of red front and
// blue back seen from its front (left quad, its normal towards the camera)
// and from its back (right quad, wound the other way) shows the front's
// colour on the one and the back's on the other.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

// A quad in the plane z = 0 from x0 to x1, wound counter-clockwise seen
// from +z (its normal towards the camera) or the other way.
std::string quad(const char* name, float x0, float x1, bool facing) {
  const std::string a = std::to_string(x0), b = std::to_string(x1);
  return std::string(R"({"type": "GeomStaticMesh", "name": ")") + name + R"(", "params": {"vertices": [[)" + a +
         ", -0.6, 0], [" + b + ", -0.6, 0], [" + b + ", 0.6, 0], [" + a + R"(, 0.6, 0]], "faces": )" +
         (facing ? "[0, 1, 2, 0, 2, 3]" : "[0, 2, 1, 0, 3, 2]") + "}}";
}

TEST(Mtl2SidedRenderTest, EachSideShowsItsMaterial) {
  const std::string scene = R"({"render": {"width": 48, "height": 16, "samples": 16, "seed": 3,
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "furnace", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
      )" + quad("facing", -2.0f, -0.3f, true) + ",\n      " + quad("away", 0.3f, 2.0f, false) + R"(,
      {"type": "BRDFDiffuse", "name": "red", "params": {"color": [0.8, 0.1, 0.1]}},
      {"type": "BRDFDiffuse", "name": "blue", "params": {"color": [0.1, 0.1, 0.8]}},
      {"type": "Mtl2Sided", "name": "leaf", "params": {"front": "@red", "back": "@blue"}},
      {"type": "Node", "name": "front", "params": {"geometry": "@facing", "material": "@leaf"}},
      {"type": "Node", "name": "back", "params": {"geometry": "@away", "material": "@leaf"}}
    ]})";
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene, image, errors)) << errors;
  EXPECT_EQ(errors, "");
  // The mean of each half's pixels on its quad (green well below the sky's).
  struct Half {
    double rgb[3] = {0, 0, 0};
    int pixels = 0;
  } halves[2];
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const float* p = image.pixel(x, y);
      if (p[1] > 0.15f) continue;
      Half& h = halves[x < image.width / 2 ? 0 : 1];
      for (int c = 0; c < 3; c++) h.rgb[c] += p[c];
      h.pixels++;
    }
  const double want[2][3] = {{0.8, 0.1, 0.1}, {0.1, 0.1, 0.8}};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k == 0 ? "seen from the front: red" : "seen from the back: blue");
    ASSERT_GT(halves[k].pixels, image.width * image.height / 8);
    for (int c = 0; c < 3; c++) {
      const double mean = halves[k].rgb[c] / halves[k].pixels;
      std::printf("  side %d channel %d: %.4f\n", k, c, mean);
      EXPECT_NEAR(mean, want[k][c], 0.03) << "channel " << c;
    }
  }
}

}  // namespace

namespace {

// A scene whose layered BRDF has fewer weights than layers and whose
// two-sided material's front names a texture: one warning each, naming the
// plug-in and the parameter, and the scene renders with the fallbacks (the
// layered quad half red, half blue).
TEST(Mtl2SidedRenderTest, BadInputIsReportedAndTheRestRenders) {
  const std::string scene = R"({"render": {"width": 48, "height": 16, "samples": 8, "seed": 3,
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "furnace", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
      )" + quad("leftQuad", -2.0f, -0.3f, true) + ",\n      " + quad("rightQuad", 0.3f, 2.0f, true) + R"(,
      {"type": "TestCommonTexture", "name": "half", "params": {"raw_color": [0.5, 0.5, 0.5]}},
      {"type": "BRDFDiffuse", "name": "red", "params": {"color": [0.8, 0.1, 0.1]}},
      {"type": "BRDFDiffuse", "name": "blue", "params": {"color": [0.1, 0.1, 0.8]}},
      {"type": "Mtl2Sided", "name": "badLeaf", "params": {"front": "@half", "back": "@blue"}},
      {"type": "BRDFLayered", "name": "badLayered", "params": {"brdfs": ["@red", "@blue"], "weights": ["@half"]}},
      {"type": "Node", "name": "left", "params": {"geometry": "@leftQuad", "material": "@badLeaf"}},
      {"type": "Node", "name": "right", "params": {"geometry": "@rightQuad", "material": "@badLayered"}}
    ]})";
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene, image, errors)) << errors;
  EXPECT_EQ(occurrences(errors, "[Mtl2Sided] badLeaf: front names no material with BSDFs"), 1) << errors;
  EXPECT_EQ(occurrences(errors, "[BRDFLayered] badLayered: weights has 1 entries for 2 brdfs"), 1) << errors;
  double sum[3] = {0, 0, 0};
  int pixels = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = image.width / 2; x < image.width; x++) {
      const float* p = image.pixel(x, y);
      if (p[1] > 0.15f) continue;  // the sky
      for (int c = 0; c < 3; c++) sum[c] += p[c];
      pixels++;
    }
  ASSERT_GT(pixels, image.width * image.height / 8);
  const double want[3] = {0.45, 0.1, 0.45};
  for (int c = 0; c < 3; c++) EXPECT_NEAR(sum[c] / pixels, want[c], 0.03) << "channel " << c;
}

}  // namespace
