// BRDFSSS2Complex through tesk-render: with an opaque diffuse layer
// (diffuse_amount 1) and no specular (specular_amount 0) nothing of the
// subsurface layer shows, and a sphere of it is a BRDFDiffuse sphere of the
// same colour: the two spheres of one render, mirror images of each other
// about the light, agree within 1% per channel.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/SphereMesh.h"

#include <gtest/gtest.h>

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

}  // namespace
