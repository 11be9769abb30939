// Test textures as the colour of the test material's light BSDF, rendered by
// tesk-render: four quads, one per quarter of the view, each under other
// modifiers (a Node given as a texture binds nothing), with every sample
// through its pixel's centre: every pixel shows its quad's texture colour;
// 8 threads give the same image.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

// The quad of one quarter: x from x0 to x0 + 9, y from y0 to y0 + 9, at z 0.
std::string quad(const std::string& name, int x0, int y0, const std::string& color) {
  auto v = [](int x, int y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + ", 0]"; };
  return R"({"type": "GeomStaticMesh", "name": ")" + name + R"(Mesh", "params": {"vertices": [)" + v(x0, y0) + ", " +
         v(x0 + 9, y0) + ", " + v(x0 + 9, y0 + 9) + ", " + v(x0, y0 + 9) + R"(], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "TestBSDFMtl", "name": ")" + name + R"(Mtl", "params": {"bsdf": "light", "color": )" + color + R"(}},
    {"type": "Node", "name": ")" + name + R"(", "params": {"geometry": "@)" + name + R"(Mesh", "material": "@)" +
         name + R"(Mtl"}},
)";
}

const char* textures = R"(
    {"type": "TestCommonTexture", "name": "inverted", "params": {"compatibility_with": 1, "invert": true,
     "color_offset": [0.2, 0.2, 0.2, 0], "raw_color": [0.9, 0.9, 0.9]}},
    {"type": "TestCommonTexture", "name": "multiplied", "params": {"raw_color": [0.2, 0.4, 0.6],
     "color_mult": {"keys": [[0, [0.5, 1, 2, 1]], [1, [1, 1, 1, 1]]]}, "alpha_mult": 0.5}},
    {"type": "TestCommonTexture", "name": "nouvw", "params": {"uvw_valid": false, "raw_color": [0.9, 0.1, 0.1]}},
    {"type": "TestCommonTexture", "name": "seeThrough", "params": {"raw_alpha": 0.25, "raw_color": [0.9, 0.1, 0.1],
     "color_mult": "@inverted"}},
    {"type": "TestCommonTexture", "name": "nodeAsMult", "params": {"raw_color": [0.7, 0.2, 0.1], "color_mult": "@leftTop"}},
)";

struct Quarter {
  const char* label;
  int x0, y0;         // in the image: columns from x0, rows from y0, 8 each
  float r, g, b;
};

std::string scene(const TempFolder& dir, const std::string& output) {
  std::string plugins = textures;
  plugins += quad("leftTop", -9, 0, "\"@inverted\"");
  plugins += quad("rightTop", 0, 0, "\"@multiplied\"");
  plugins += quad("leftBottom", -9, -9, "\"@seeThrough::out_transparency\"");
  plugins += quad("rightBottom", 0, -9, "\"@nodeAsMult\"");
  plugins += R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}})";
  return dir.write("textures.json", R"({"render": {"width": 16, "height": 16, "samples": 4, "seed": 3, "jitter": false,
      "output": ")" + output + R"(", "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0],
      "fov": 40}}, "plugins": [)" + plugins + "]}");
}

TEST(TextureRender, EveryPixelShowsItsQuadsTextureColour) {
  TempFolder dir;
  const std::string path = scene(dir, dir.file("one.exr"));
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult one = runRender(plugins + "-q -threads 1 " + path);
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  const RunResult eight = runRender(plugins + "-q -threads 8 -o " + dir.file("eight.exr") + " " + path);
  ASSERT_EQ(eight.exitCode, 0) << eight.errors;
  const Image a = readImage(dir.file("one.exr")), b = readImage(dir.file("eight.exr"));
  ASSERT_EQ(a.width, 16);
  ASSERT_EQ(a.height, 16);
  const Quarter quarters[] = {
      {"inverted in the Maya order, then offset", 0, 0, 0.3f, 0.3f, 0.3f},
      {"multiplied by a colour keyed at the frame time 0", 8, 0, 0.1f, 0.4f, 1.2f},
      {"out_transparency of a texture of alpha 0.25", 0, 8, 0.75f, 0.75f, 0.75f},
      {"a Node as multiplier: none", 8, 8, 0.7f, 0.2f, 0.1f},
  };
  for (const Quarter& q : quarters) {
    SCOPED_TRACE(q.label);
    for (int y = q.y0; y < q.y0 + 8; y++)
      for (int x = q.x0; x < q.x0 + 8; x++) {
        const float* p = a.pixel(x, y);
        EXPECT_NEAR(p[0], q.r, 1e-6) << x << "," << y;
        EXPECT_NEAR(p[1], q.g, 1e-6) << x << "," << y;
        EXPECT_NEAR(p[2], q.b, 1e-6) << x << "," << y;
      }
  }
  int differing = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      for (int k = 0; k < 4; k++) differing += a.pixel(x, y)[k] != b.pixel(x, y)[k];
  EXPECT_EQ(differing, 0);
}

}  // namespace
