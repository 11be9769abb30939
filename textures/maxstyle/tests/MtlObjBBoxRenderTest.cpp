// MtlObjBBox through tesk-render: two quads whose material wraps the test
// material render exactly as the test material alone; with the test texture
// that shows the recorded box as the base material's colour, each quad
// shows its own bbox_min; without a base material a quad is transparent
// and the background shows through. 8 threads give the same images.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

const int width = 64, height = 32;

// Two unit quads side by side (left one x in [-1.5, -0.5], right one
// [0.5, 1.5], y in [-0.5, 0.5]) seen from z = 4 with a 60 degree wide view
// (13.9 pixels a unit); `left` and `right` name the quads' materials among
// `plugins`.
std::string twoQuads(const TempFolder& dir, const std::string& name, const std::string& plugins,
                     const std::string& left, const std::string& right) {
  const std::string node = R"({"type": "Node", "name": "%N", "params": {"geometry": "@quad", "material": "@%M",
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [%X, -0.5, 0]}}})";
  auto nodeFor = [&](const std::string& n, const std::string& m, const std::string& x) {
    std::string s = node;
    s.replace(s.find("%N"), 2, n);
    s.replace(s.find("%M"), 2, m);
    s.replace(s.find("%X"), 2, x);
    return s;
  };
  const std::string scene =
      "{\"render\": {\"width\": 64, \"height\": 32, \"samples\": 1, \"jitter\": false, \"output\": \"" +
      dir.file(name + ".exr") +
      "\", \"camera\": {\"position\": [0, 0, 4], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 60}},\n"
      "\"plugins\": [\n"
      "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], "
      "[0, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n"
      "{\"type\": \"SettingsEnvironment\", \"name\": \"env\", \"params\": {\"bg_color\": [0.1, 0.2, 0.3]}},\n" +
      plugins + ",\n" + nodeFor("left", left, "-1.5") + ",\n" + nodeFor("right", right, "0.5") + "\n]}\n";
  return dir.write(name + ".json", scene);
}

std::string pluginArgs() { return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q "; }

Image render(const TempFolder& dir, const std::string& scene, const std::string& name, int threads) {
  const RunResult r = runRender(pluginArgs() + "-threads " + std::to_string(threads) + " -o " + dir.file(name) + " " + scene);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return readImage(dir.file(name));
}

// The pixels well inside the left quad, the right quad and the background.
struct Regions {
  static bool inLeft(int x, int y) { return x >= 13 && x <= 23 && y >= 11 && y <= 20; }
  static bool inRight(int x, int y) { return x >= 41 && x <= 50 && y >= 11 && y <= 20; }
  static bool inBackground(int x, int y) { return x >= 28 && x <= 35; }
};

void expectPixel(const float* p, float r, float g, float b) {
  EXPECT_NEAR(p[0], r, 1e-6f);
  EXPECT_NEAR(p[1], g, 1e-6f);
  EXPECT_NEAR(p[2], b, 1e-6f);
}

void expectSame(const Image& a, const Image& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (size_t i = 0; i < a.rgba.size(); i++) ASSERT_EQ(a.rgba[i], b.rgba[i]) << "value " << i;
}

TEST(MtlObjBBoxRender, WrappingChangesNothing) {
  TempFolder dir;
  const std::string base =
      R"({"type": "TestBSDFMtl", "name": "base", "params": {"bsdf": "light", "color": [0.3, 0.6, 0.9, 1]}},
{"type": "MtlObjBBox", "name": "wrapL", "params": {"base_mtl": "@base", "bbox_min": [1, 2, 3], "bbox_max": [4, 5, 6]}},
{"type": "MtlObjBBox", "name": "wrapR", "params": {"base_mtl": "@base"}})";
  const Image plain = render(dir, twoQuads(dir, "plain", base, "base", "base"), "plain.exr", 1);
  const Image wrapped = render(dir, twoQuads(dir, "wrapped", base, "wrapL", "wrapR"), "wrapped.exr", 1);
  expectSame(plain, wrapped);
  expectPixel(plain.pixel(18, 15), 0.3f, 0.6f, 0.9f);
}

TEST(MtlObjBBoxRender, EachQuadSeesItsOwnBox) {
  TempFolder dir;
  const std::string plugins =
      R"({"type": "TestBBoxCacheTexture", "name": "boxTex", "params": {}},
{"type": "TestBSDFMtl", "name": "base", "params": {"bsdf": "light", "color": "@boxTex"}},
{"type": "MtlObjBBox", "name": "wrapL", "params": {"base_mtl": "@base", "bbox_min": [0.25, 0.5, 0.75], "bbox_max": [1, 1, 1]}},
{"type": "MtlObjBBox", "name": "wrapR", "params": {"base_mtl": "@base", "bbox_min": [0.75, 0.5, 0.125], "bbox_max": [1, 1, 1]}},
{"type": "MtlObjBBox", "name": "bare", "params": {"bbox_min": [0.5, 0.5, 0.5]}})";
  const std::string boxes = twoQuads(dir, "boxes", plugins, "wrapL", "wrapR");
  const Image one = render(dir, boxes, "one.exr", 1);
  const Image eight = render(dir, boxes, "eight.exr", 8);
  expectSame(one, eight);
  ASSERT_EQ(one.width, width);
  ASSERT_EQ(one.height, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      if (Regions::inLeft(x, y)) expectPixel(one.pixel(x, y), 0.25f, 0.5f, 0.75f);
      if (Regions::inRight(x, y)) expectPixel(one.pixel(x, y), 0.75f, 0.5f, 0.125f);
      if (Regions::inBackground(x, y)) expectPixel(one.pixel(x, y), 0.1f, 0.2f, 0.3f);
    }
  // The base material alone: nothing records, the texture is black.
  const Image unwrapped = render(dir, twoQuads(dir, "unwrapped", plugins, "base", "base"), "unwrapped.exr", 1);
  expectPixel(unwrapped.pixel(18, 15), 0, 0, 0);
  // No base material: the quad lets the background through.
  const Image bare = render(dir, twoQuads(dir, "bare", plugins, "bare", "wrapR"), "bare.exr", 8);
  expectPixel(bare.pixel(18, 15), 0.1f, 0.2f, 0.3f);
  expectPixel(bare.pixel(45, 15), 0.75f, 0.5f, 0.125f);
}

}  // namespace
