// The wrappers through tesk-render: a matte ground catching a sphere's
// shadow over a grey background (the EXR's colour and alpha where the
// ground is lit and where it lies in full shadow), the GI a wrapped wall
// gives the floor beside it with generate_gi 1 and 0, the render channels
// the matte writes as images beside the EXR, and a scene with bad input that
// renders with one warning per fault.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

// A sphere above a matte ground, lit by a point light straight above it; the
// camera sees the shadow beside the sphere. `wrapper` holds the ground
// wrapper's extra parameters, `render` extra keys of the render block.
std::string catcherScene(const std::string& wrapper, const std::string& render = "") {
  return R"({"render": {"width": 40, "height": 30, "samples": 4, "seed": 2, )" + render + R"(
      "camera": {"position": [0, 5, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 50}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "plate", "params": {"bg_color": [0.5, 0.5, 0.5], "gi_color": [0, 0, 0]}},
      {"type": "GeomStaticMesh", "name": "ball", "params": )" + facetedSphereParams(8, 16) + R"(},
      {"type": "BRDFDiffuse", "name": "orange", "params": {"color": [0.8, 0.4, 0.1]}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@orange",
        "transform": {"matrix": [[0.5, 0, 0], [0, 0.5, 0], [0, 0, 0.5]], "offset": [0, 1.5, 0]}}},
      {"type": "GeomStaticMesh", "name": "plane",
       "params": {"vertices": [[-9, 0, -9], [9, 0, -9], [9, 0, 9], [-9, 0, 9]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "BRDFDiffuse", "name": "grey", "params": {"color": [0.6, 0.6, 0.6]}},
      {"type": "MtlWrapper", "name": "catcher", "params": {"base_material": "@grey", "matte_surface": true,
        "shadows": true)" + wrapper + R"(}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@plane", "material": "@catcher"}},
      {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
        "offset": [0, 6, 0]}, "intensity": 20, "shadowRadius": 0}}
    ]})";
}

// How many pixels have a colour within 0.02 of `grey` in every channel and
// an alpha within 0.02 of `alpha`.
int countPixels(const Image& image, float grey, float alpha) {
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const float* p = image.pixel(x, y);
      n += std::fabs(p[0] - grey) < 0.02f && std::fabs(p[1] - grey) < 0.02f && std::fabs(p[2] - grey) < 0.02f &&
           std::fabs(p[3] - alpha) < 0.02f;
    }
  return n;
}

TEST(MtlWrapperRenderTest, TheMatteGroundCatchesTheShadowOverTheBackground) {
  struct Case {
    const char* what;
    std::string wrapper;
    float litAlpha, shadowGrey, shadowAlpha;
  } cases[] = {
      {"alpha contribution 1: opaque, the shadow black", "", 1, 0, 1},
      {"alpha from the shadow alone", R"(, "alpha_contribution": -1, "affect_alpha": true)", 0, 0, 1},
      {"shadow brightness 0.5", R"(, "shadow_brightness": 0.5)", 1, 0.25f, 1},
  };
  MtlTempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, catcherScene(c.wrapper), image, errors)) << errors;
    EXPECT_EQ(errors, "");
    const int all = image.width * image.height;
    const int lit = countPixels(image, 0.5f, c.litAlpha), shadowed = countPixels(image, c.shadowGrey, c.shadowAlpha);
    std::printf("  %s: %d lit, %d shadowed of %d pixels\n", c.what, lit, shadowed, all);
    EXPECT_GT(lit, all / 3);
    EXPECT_GT(shadowed, all / 40);
  }
}

// With render channels asked for, the matte's background goes to channels 4
// and 124 (not the colour) and what its shadow hides to channel 105.
TEST(MtlWrapperRenderTest, TheMatteWritesItsChannelsAsImages) {
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, catcherScene("", R"("channels": [4, 105, 124],)"), image, errors)) << errors;
  EXPECT_EQ(errors, "");
  Image layers[3];
  const char* files[3] = {"out.4.exr", "out.105.exr", "out.124.exr"};
  for (int k = 0; k < 3; k++) ASSERT_TRUE(readEXR(dir.file(files[k]), layers[k], errors)) << errors;
  // Ground pixels: lit ones show the plate in 4 and 124, shadowed ones in 105.
  int lit = 0, shadowed = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const float bg = layers[0].pixel(x, y)[0], hidden = layers[1].pixel(x, y)[0];
      EXPECT_FLOAT_EQ(layers[2].pixel(x, y)[0], bg);
      if (std::fabs(bg - 0.5f) < 0.02f && hidden < 0.02f) {
        lit++;
        EXPECT_LT(image.pixel(x, y)[0], 0.02f) << "the colour holds no background at " << x << ", " << y;
      }
      shadowed += bg < 0.02f && std::fabs(hidden - 0.5f) < 0.02f;
    }
  const int all = image.width * image.height;
  EXPECT_GT(lit, all / 3);
  EXPECT_GT(shadowed, all / 40);
  EXPECT_FALSE(readEXR(dir.file("out.7.exr"), layers[0], errors)) << "a channel not asked for is not written";

  // With generate_render_elements off the ground gives the channels nothing.
  ASSERT_TRUE(renderSceneText(dir, catcherScene(R"(, "generate_render_elements": false)", R"("channels": [4],)"),
                              image, errors))
      << errors;
  ASSERT_TRUE(readEXR(dir.file("out.4.exr"), layers[0], errors)) << errors;
  float largest = 0;
  for (int y = 0; y < layers[0].height; y++)
    for (int x = 0; x < layers[0].width; x++)
      for (int c = 0; c < 3; c++) largest = std::max(largest, layers[0].pixel(x, y)[c]);
  EXPECT_EQ(largest, 0.0f);
}

// An orange wall beside a white floor (wrapped too) in a white furnace: the
// floor's pixels are redder than bluer while the wall generates GI and the
// floor receives it, and grey otherwise.
std::string bleedScene(float generateGI, float receiveGI) {
  return R"({"render": {"width": 24, "height": 16, "samples": 16, "seed": 4,
      "camera": {"position": [0, 3, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "floorMesh",
       "params": {"vertices": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "GeomStaticMesh", "name": "wallMesh",
       "params": {"vertices": [[-3, 0, -1.1], [3, 0, -1.1], [3, 3, -1.1], [-3, 3, -1.1]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "BRDFDiffuse", "name": "white", "params": {"color": [0.9, 0.9, 0.9]}},
      {"type": "BRDFDiffuse", "name": "orange", "params": {"color": [0.9, 0.3, 0.0]}},
      {"type": "MtlWrapper", "name": "wallMtl", "params": {"base_material": "@orange", "generate_gi": )" +
         std::to_string(generateGI) + R"(}},
      {"type": "MtlWrapper", "name": "floorMtl", "params": {"base_material": "@white", "receive_gi": )" +
         std::to_string(receiveGI) + R"(}},
      {"type": "Node", "name": "floor", "params": {"geometry": "@floorMesh", "material": "@floorMtl"}},
      {"type": "Node", "name": "wall", "params": {"geometry": "@wallMesh", "material": "@wallMtl"}}
    ]})";
}

TEST(MtlWrapperRenderTest, TheGIMultipliersDecideTheFloorsBleed) {
  MtlTempFolder dir;
  double redOverBlue[3] = {0, 0, 0};
  const float generate[3] = {1, 0, 1}, receive[3] = {1, 1, 0};
  for (int k = 0; k < 3; k++) {
    Image image;
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, bleedScene(generate[k], receive[k]), image, errors)) << errors;
    EXPECT_EQ(errors, "");
    // The floor fills the lower middle of the view.
    double r = 0, b = 0;
    for (int y = image.height * 5 / 8; y < image.height * 7 / 8; y++)
      for (int x = image.width / 3; x < image.width * 2 / 3; x++) {
        r += image.pixel(x, y)[0];
        b += image.pixel(x, y)[2];
      }
    ASSERT_GT(b, 0);
    redOverBlue[k] = r / b;
    std::printf("  wall generate_gi %.0f, floor receive_gi %.0f: floor red / blue %.3f\n", generate[k], receive[k],
                redOverBlue[k]);
  }
  EXPECT_GT(redOverBlue[0], 1.05);
  EXPECT_NEAR(redOverBlue[1], 1.0, 0.01) << "the wall generates no GI";
  EXPECT_NEAR(redOverBlue[2], 1.0, 0.01) << "the floor receives no GI";
}

TEST(MtlWrapperRenderTest, BadInputIsReportedAndTheRestRenders) {
  const std::string scene = R"({"render": {"width": 24, "height": 16, "samples": 2, "seed": 1,
      "camera": {"position": [0, 3, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.5, 0.5, 0.5], "gi_color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "floorMesh",
       "params": {"vertices": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "MtlWrapper", "name": "broken", "params": {"base_material": "@floorMesh"}},
      {"type": "Node", "name": "floor", "params": {"geometry": "@floorMesh", "material": "@broken"}}
    ]})";
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene, image, errors)) << errors;
  EXPECT_EQ(occurrences(errors, "warning"), 1) << errors;
  EXPECT_EQ(occurrences(errors, "broken: base_material"), 1) << errors;
  // The floor is opaque black, the sky around it grey.
  const float* centre = image.pixel(image.width / 2, image.height * 3 / 4);
  EXPECT_NEAR(centre[0], 0, 1e-6);
  EXPECT_NEAR(centre[3], 1, 1e-6);
  EXPECT_NEAR(image.pixel(0, 0)[0], 0.5, 1e-6);
}

}  // namespace
