// Float textures rendered through TexFloatToColor by tesk-render: two unit
// quads show out_alpha (its alpha from intensity) and out_intensity of a
// mapped test texture as grey through the test material's light BSDF;
// every pixel away from the quads' edges equals texprobe's value of the
// same output at the quad point the pixel centre's ray meets. The demo
// scene, which shows every class of the library as a swatch, renders.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int width = 64, height = 32;
const double cameraDistance = 6, fovDegrees = 48;
const double quadX[2] = {-1.125, 0.125}, quadY = -0.5;
const char* outputs[2] = {"tex::out_alpha", "tex::out_intensity"};

std::string scene(const std::string& output) {
  std::string s = R"({"render": {"width": 64, "height": 32, "samples": 1, "jitter": false, "output": ")" + output +
                  R"(", "camera": {"position": [0, 0, 6], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 48}},
  "plugins": [
    {"type": "UVWGenObjectBBox", "name": "bbox", "params": {}},
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "TestMappedTexture", "name": "tex", "params": {"use_3d_mapping": false, "uvwgen": "@bbox", "alpha_from_intensity": true, "color_mult": [0.5, 1, 2, 1]}},)";
  for (int k = 0; k < 2; k++) {
    const std::string n = std::to_string(k);
    s += R"(
    {"type": "TexFloatToColor", "name": "grey)" + n + R"(", "params": {"input": "@)" + outputs[k] + R"("}},
    {"type": "TestBSDFMtl", "name": "mtl)" + n + R"(", "params": {"bsdf": "light", "color": "@grey)" + n + R"("}},
    {"type": "Node", "name": "node)" + n + R"(", "params": {"geometry": "@quad", "material": "@mtl)" + n +
         R"(", "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)" + std::to_string(quadX[k]) +
         ", " + std::to_string(quadY) + ", 0]}}},";
  }
  s += R"(
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}}]})";
  return s;
}

TEST(ColourRender, FloatOutputsThroughFloatToColorEqualTexprobe) {
  TempFolder dir;
  const std::string path = dir.write("floats.json", scene(dir.file("floats.exr")));
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(dir.file("floats.exr"));
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / width;
  const double margin = 0.02;
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(outputs[k]);
    // The pixels whose centre's ray meets the quad away from its edges, and those points on it.
    std::vector<std::pair<int, int>> pixels;
    std::ostringstream points;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double x = cameraDistance * (px + 0.5 - width / 2.0) * sx - quadX[k];
        const double y = -cameraDistance * (py + 0.5 - height / 2.0) * sx - quadY;
        if (x < margin || x > 1 - margin || y < margin || y > 1 - margin) continue;
        pixels.push_back({px, py});
        points.precision(9);
        points << x << " " << y << " 0\n";
      }
    ASSERT_GT(pixels.size(), 50u);
    const std::string in = dir.write("points" + std::to_string(k) + ".txt", points.str());
    std::string out;
    const RunResult probe = runProgram(std::string(TESK_BIN_DIR) + "/texprobe " + plugins + path + " " + outputs[k] +
                                           " <" + in, &out);
    ASSERT_EQ(probe.exitCode, 0) << probe.errors;
    std::istringstream values(out);
    double lo = 1e9, hi = -1e9;
    for (const auto& [px, py] : pixels) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
      double v = 0;
      ASSERT_TRUE(values >> v);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      const float* p = image.pixel(px, py);
      EXPECT_NEAR(p[0], v, 1e-5);
      EXPECT_NEAR(p[1], v, 1e-5);
      EXPECT_NEAR(p[2], v, 1e-5);
    }
    EXPECT_GT(hi - lo, 0.3) << "the output varies over the quad";
  }
}

TEST(ColourRender, TheDemoSceneWithEverySwatchRenders) {
  TempFolder dir;
  std::ifstream file(std::string(TESK_SOURCE_DIR) + "/scenes/textures.json");
  std::stringstream text;
  text << file.rdbuf();
  std::string demo = text.str();
  // A small image of the whole scene: the demo's camera, fewer pixels and samples.
  const std::string size = "\"width\": 480, \"height\": 444, \"samples\": 4";
  const size_t start = demo.find(size);
  ASSERT_NE(start, std::string::npos);
  demo.replace(start, size.size(), "\"width\": 48, \"height\": 40, \"samples\": 1");
  const std::string path = dir.write("demo.json", demo);
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q -o " + dir.file("demo.exr") + " " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  EXPECT_EQ(readImage(dir.file("demo.exr")).width, 48);
}

}  // namespace
