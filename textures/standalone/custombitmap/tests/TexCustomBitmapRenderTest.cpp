// TexCustomBitmap in renders of the engine: four quads share one texture,
// two naming their own solid images by "bmpname", one a name that reaches
// outside the folder, one none. Each shows its own image (or black) on 1
// and 8 threads alike; the refused name is one message naming the object;
// a missing file leaves its quad black until a later render finds it.
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "textures/standalone/custombitmap/TexCustomBitmap.h"
#include "textures/standalone/tests/BitmapFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace TUtils;

namespace {

constexpr int W = 64, H = 16;
constexpr double halfWidth = 1.8;  // of the view at the quads' plane

struct Quad {
  const char* name;
  const char* attributes;
  double x;  // centre
};
const Quad quads[] = {
    {"redQuad", "bmpname=red.png;", -1.25},
    {"blueQuad", "bmpname=blue.png;other=1;", -0.45},
    {"escapingQuad", "bmpname=../red.png;", 0.45},
    {"plainQuad", "", 1.25},
};

std::string sceneText() {
  std::ostringstream s;
  const double fov = 2 * std::atan(halfWidth / 5) * 180 / 3.14159265358979;
  s << R"({"render": {"width": )" << W << R"(, "height": )" << H << R"(, "samples": 1,
    "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": )"
    << fov << R"(}},
  "plugins": [
    {"type": "UVWGenPlanarWorld", "name": "uv", "params": {}},
    {"type": "TexCustomBitmap", "name": "perObject", "params": {"uvwgen": "@uv"}},
    {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@perObject"}})";
  for (const Quad& q : quads) {
    const double x0 = q.x - 0.35, x1 = q.x + 0.35;
    s << ",\n    {\"type\": \"GeomStaticMesh\", \"name\": \"" << q.name << "\", \"params\": {\"vertices\": [[" << x0
      << ", -0.35, 0], [" << x1 << ", -0.35, 0], [" << x1 << ", 0.35, 0], [" << x0
      << R"(, 0.35, 0]], "faces": [0, 1, 2, 0, 2, 3]}})";
    s << ",\n    {\"type\": \"Node\", \"name\": \"" << q.name << "Node\", \"params\": {\"geometry\": \"@" << q.name
      << R"(", "material": "@glow", "user_attributes": ")" << q.attributes << "\"}}";
  }
  s << "\n  ]}\n";
  return s.str();
}

// The colour at the middle of quad k.
const float* middleOf(const Image& image, int k) {
  const int i = int((quads[k].x / halfWidth + 1) / 2 * W);
  return image.pixel(i, H / 2);
}

void expectPixel(const float* p, float r, float g, float b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(p[0], r, 1e-5f);
  EXPECT_NEAR(p[1], g, 1e-5f);
  EXPECT_NEAR(p[2], b, 1e-5f);
}

class TexCustomBitmapRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    manager = openScenePlugins(TESK_PLUGIN_DIR);
    loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
  }
  static void TearDownTestSuite() { closeScenePlugins(manager); }
  static DefaultPluginManager* manager;
};
DefaultPluginManager* TexCustomBitmapRender::manager = nullptr;

TEST_F(TexCustomBitmapRender, EachObjectShowsItsOwnBitmapOnOneAndEightThreads) {
  TempFolder dir;
  const std::string path = dir.write("quads.json", sceneText());
  // blue.png only: red.png comes before the second render.
  ASSERT_TRUE(textest::writeTestPNG(dir.file("blue.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8,
                                    {20, 40, 200, 20, 40, 200, 20, 40, 200, 20, 40, 200}));
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  const float k = 1 / 255.0f;
  RenderResult first, second;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, red.png missing");
    RenderOptions options;
    options.quiet = true;
    options.threads = threads;
    options.output = dir.file("quads.exr");
    testing::internal::CaptureStderr();
    RenderResult& r = threads == 1 ? first : second;
    ASSERT_TRUE(renderScene(scene, options, r, error)) << error;
    const std::string said = testing::internal::GetCapturedStderr();
    expectPixel(middleOf(r.image, 0), 0, 0, 0, "red.png missing: black");
    expectPixel(middleOf(r.image, 1), 20 * k, 40 * k, 200 * k, "blue.png");
    expectPixel(middleOf(r.image, 2), 0, 0, 0, "../red.png refused: black");
    expectPixel(middleOf(r.image, 3), 0, 0, 0, "no attribute: black");
    // One message for the refused name, naming the object; one for the missing file.
    size_t refused = 0;
    for (size_t at = said.find("\"../red.png\" is refused"); at != std::string::npos;
         at = said.find("\"../red.png\" is refused", at + 1))
      refused++;
    EXPECT_EQ(refused, 1u) << said;
    EXPECT_NE(said.find("object \"escapingQuad\""), std::string::npos) << said;
    EXPECT_NE(said.find("red.png"), std::string::npos) << said;
  }
  EXPECT_EQ(differingValues(first.image, second.image), 0);
  ASSERT_TRUE(textest::writeTestPNG(dir.file("red.png"), 1, 1, PNG_COLOR_TYPE_RGB, 8, {230, 10, 5}));
  for (int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, red.png there: the next render finds it");
    RenderOptions options;
    options.quiet = true;
    options.threads = threads;
    options.output = dir.file("quads.exr");
    RenderResult& r = threads == 1 ? first : second;
    ASSERT_TRUE(renderScene(scene, options, r, error)) << error;
    expectPixel(middleOf(r.image, 0), 230 * k, 10 * k, 5 * k, "red.png");
    expectPixel(middleOf(r.image, 1), 20 * k, 40 * k, 200 * k, "blue.png");
    expectPixel(middleOf(r.image, 2), 0, 0, 0, "../red.png still refused");
  }
  EXPECT_EQ(differingValues(first.image, second.image), 0);
}

// scenes/bitmaps.json at 96 x 54, one sample through each pixel centre, its
// files found where the scene keeps them.
std::string smallBitmapsScene(const TempFolder& dir, const std::string& output) {
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string scene = editedText(scenes + "bitmaps.json", {
      {"\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/bitmaps.png\"",
       "\"width\": 96, \"height\": 54, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\""},
      {"\"obj\": \"sphere.obj\"", "\"obj\": \"" + scenes + "sphere.obj\""},
      {"\"bitmaps/testcard.png\"", "\"" + scenes + "bitmaps/testcard.png\""},
      {"\"bitmaps/ramp.exr\"", "\"" + scenes + "bitmaps/ramp.exr\""},
      {"\"bitmap_folder\": \"bitmaps\"", "\"bitmap_folder\": \"" + scenes + "bitmaps\""},
  });
  return scene.empty() ? "" : dir.write("bitmaps.json", scene);
}

// The demo scene: one image on 1 and 8 threads; the wood ball brown, the
// stone ball grey-blue (one TexCustomBitmap), the floor's test card and the
// EXR panel (past 1 in red and blue at its top right) there.
TEST(BitmapsScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scene = smallBitmapsScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, 96);
  EXPECT_EQ(differingValues(one, eight), 0);
  int wood = 0, stone = 0, card = 0, hot = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < one.width; x++) {
      const float* p = one.pixel(x, y);
      const bool brown = p[0] > 0.4f && p[0] < 0.6f && p[1] > 0.2f && p[1] < 0.36f && p[2] < 0.17f;
      const bool grey = p[2] > p[0] && p[0] > 0.3f && p[2] < 0.7f && std::fabs(p[0] - p[1]) < 0.03f;
      (x < one.width * 0.4 ? wood : stone) += x < one.width * 0.4 ? brown : (x < one.width * 0.66 && grey);
      // The card's yellow (240, 210, 40) decoded from sRGB.
      card += p[0] > 0.8f && p[1] > 0.55f && p[1] < 0.75f && p[2] < 0.05f;
      hot += p[0] > 1.0f && p[2] > 1.0f;
    }
  EXPECT_GT(wood, 40);
  EXPECT_GT(stone, 40);
  EXPECT_GT(card, 20);
  EXPECT_GT(hot, 0);
}

TEST(TexCustomBitmapTest, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"wood.png", true},     {"a.b.png", true},  {"../x.png", false}, {"sub/x.png", false},
               {"sub\\x.png", false},  {"..", false},      {"x..png", false},   {"", false},
               {"/etc/passwd", false}, {"w\xc3\xa9.png", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TexCustomBitmap::plainFileName(c.name), c.plain);
  }
}

}  // namespace
