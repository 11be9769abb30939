// BRDFSSS2Complex through tesk-render: with an opaque diffuse layer
// (diffuse_amount 1) and no specular (specular_amount 0) nothing of the
// subsurface layer shows, and a sphere of it is a BRDFDiffuse sphere of the
// same colour: the two spheres of one render, mirror images of each other
// about the light, agree within 1% per channel. A frame whose pre-pass map
// was saved (prepass_mode 1) renders bit for bit the same when the map is
// read back instead (prepass_mode 2), and the file is the frame's; 1 and 8
// threads render the same image.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/SphereMesh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace TUtils;

namespace {

TEST(BRDFSSS2RenderTest, OpaqueDiffuseLayerIsTheDiffuseBRDF) {
  TempFolder dir;
  const std::string out = dir.file("pair.exr");
  const std::string scene = dir.write("pair.json", R"({"render": {"width": 64, "height": 32, "samples": 2, "seed": 3,
      "output": ")" + out + R"(", "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 30}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      )" + sphereMeshPlugin("ball") + R"(,
      {"type": "BRDFSSS2Complex", "name": "layered", "params": {"diffuse_amount": 1, "specular_amount": 0,
       "diffuse_color": [0.6, 0.4, 0.2], "prepass_rate": -2}},
      {"type": "BRDFDiffuse", "name": "plain", "params": {"color": [0.6, 0.4, 0.2]}},
      {"type": "Node", "name": "left", "params": {"geometry": "@ball", "material": "@layered",
       "transform": {"matrix": [[0.5, 0, 0], [0, 0.5, 0], [0, 0, 0.5]], "offset": [-0.62, 0, 0]}}},
      {"type": "Node", "name": "right", "params": {"geometry": "@ball", "material": "@plain",
       "transform": {"matrix": [[0.5, 0, 0], [0, 0.5, 0], [0, 0, 0.5]], "offset": [0.62, 0, 0]}}},
      {"type": "LightOmni", "name": "key", "params": {"intensity": 20, "shadowRadius": 0,
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 2, 3]}}}]})");
  const RunResult r = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" -q -threads 2 " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image img = readImage(out);
  ASSERT_EQ(img.width, 64);
  double sum[2][3] = {}, count[2] = {};
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const float* p = img.pixel(x, y);
      if (p[3] < 0.9999f) continue;
      const int side = x < img.width / 2 ? 0 : 1;
      count[side]++;
      for (int c = 0; c < 3; c++) sum[side][c] += p[c];
    }
  // The two silhouettes differ by a pixel or two of the pixel grid: means.
  ASSERT_GT(count[0], 100);
  EXPECT_NEAR(count[0] / count[1], 1.0, 0.02);
  for (int c = 0; c < 3; c++) {
    SCOPED_TRACE(c);
    ASSERT_GT(sum[1][c], 0);
    EXPECT_NEAR((sum[0][c] / count[0]) / (sum[1][c] / count[1]), 1.0, 0.01);
  }
}

TEST(BRDFSSS2RenderTest, SavedMapReadBackGivesTheSameImage) {
  TempFolder dir;
  auto scene = [&](int mode, const std::string& out) {
    return dir.write("mode" + std::to_string(mode) + ".json", R"({"render": {"width": 32, "height": 32, "samples": 2,
      "seed": 3, "output": ")" + dir.file(out) + R"(",
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 34}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      )" + sphereMeshPlugin("ball") + R"(,
      {"type": "BRDFSSS2Complex", "name": "skin", "params": {"prepass_mode": )" + std::to_string(mode) +
                                                     R"(, "prepass_fileName": ")" + dir.file("skin.trsssmap") + R"(",
       "scatter_radius_mult": 20, "prepass_rate": -1}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@skin"}},
      {"type": "LightOmni", "name": "key", "params": {"intensity": 20, "shadowRadius": 0,
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [2, 3, 3]}}}]})");
  };
  const std::string args = std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" -q -threads 2 ";
  RunResult r = runRender(args + scene(1, "saved.exr"));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  ASSERT_TRUE(std::filesystem::exists(dir.file("skin0000.trsssmap")));
  r = runRender(args + scene(2, "read.exr"));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.errors.find("Unable to read"), std::string::npos) << r.errors;
  EXPECT_EQ(differingValues(readImage(dir.file("saved.exr")), readImage(dir.file("read.exr"))), 0);
  // The map computed each frame: 1 and 8 threads render the same image.
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene(0, "one.exr"), dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
}

// A thin slab lit from behind only: its camera side sees the light that
// scattered through, more of it the farther light travels under the
// surface. Three scatter radii, one render each, give strictly increasing
// means over the patch opposite the light.
TEST(BRDFSSS2RenderTest, ThinSlabShowsMoreLightAsTheRadiusGrows) {
  TempFolder dir;
  const char* radii[] = {"0.05", "0.2", "0.8"};
  double previous = 0;
  for (const char* r : radii) {
    SCOPED_TRACE(r);
    const std::string out = dir.file(std::string("slab") + r + ".exr");
    const std::string scene = dir.write(std::string("slab") + r + ".json", R"({"render": {"width": 16, "height": 16,
      "samples": 1, "seed": 3, "output": ")" + out + R"(",
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 12}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      {"type": "GeomStaticMesh", "name": "cube", "params": {"vertices": [[-1, -1, -1], [1, -1, -1], [1, 1, -1],
       [-1, 1, -1], [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]], "faces": [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7,
       0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5]}},
      {"type": "BRDFSSS2Complex", "name": "wax", "params": {"diffuse_amount": 0, "specular_amount": 0,
       "sub_surface_color": [0.9, 0.9, 0.9], "scatter_radius": [)" + r + ", " + r + ", " + r + R"(],
       "scatter_radius_mult": 1, "prepass_rate": -1}},
      {"type": "Node", "name": "slab", "params": {"geometry": "@cube", "material": "@wax",
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 0.05]], "offset": [0, 0, 0]}}},
      {"type": "LightOmni", "name": "back", "params": {"intensity": 20, "shadowRadius": 0,
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, -2]}}}]})");
    const RunResult run = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" -q -threads 2 " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Image img = readImage(out);
    ASSERT_EQ(img.width, 16);
    double sum = 0;
    for (int y = 0; y < img.height; y++)
      for (int x = 0; x < img.width; x++) sum += img.pixel(x, y)[1];
    const double mean = sum / (img.width * img.height);
    std::printf("scatter radius %s: mean %.6f\n", r, mean);
    EXPECT_GT(mean, previous);
    previous = mean;
  }
  EXPECT_GT(previous, 0.01) << "the widest radius lets a visible share through";
}

}  // namespace
