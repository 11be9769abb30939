// The standalone libraries together: paramdump -list names the four, and
// the demo scene scenes/standalone.json, made small, renders the same image
// on 1 and 8 threads; in it the receding checker's far rows are an even
// grey (no moiré) and the snow sphere shows the fallback dark red and a
// white cap.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

TEST(StandaloneLibraries, ParamdumpListsAllFour) {
  std::string out;
  const RunResult r =
      runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " -list", &out);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const char* type : {"TexChecker", "TexGrid", "TexCloth", "TexSnow"})
    EXPECT_NE(out.find(type), std::string::npos) << type << " in\n" << out;
}

// scenes/standalone.json at 96 x 54, one sample through each pixel centre.
std::string smallScene(const TempFolder& dir, const std::string& output) {
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string scene = editedText(scenes + "standalone.json", {
      {"\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/standalone.png\"",
       "\"width\": 96, \"height\": 54, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\""},
      // The sphere's mesh beside the scene's copy.
      {"\"obj\": \"sphere.obj\"", "\"obj\": \"" + scenes + "sphere.obj\""},
  });
  return scene.empty() ? "" : dir.write("standalone.json", scene);
}

TEST(StandaloneScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scene = smallScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, 96);
  ASSERT_EQ(one.height, 54);
  EXPECT_EQ(differingValues(one, eight), 0);

  // The leftmost columns see the ground beside the panels: from its first
  // row below the black sky down, the far rows are grey, not a beat pattern.
  for (int x = 0; x < 3; x++) {
    SCOPED_TRACE(x);
    int y = 0;
    while (y < one.height && one.pixel(x, y)[0] < 0.05f) y++;
    ASSERT_LT(y + 3, one.height);
    for (int k = 0; k < 3; k++) {
      const float* p = one.pixel(x, y + k);
      EXPECT_NEAR(p[0], 0.5f, 0.2f) << "row " << y + k;
      EXPECT_NEAR(p[0], p[2], 1e-4f);
    }
  }
  // The sphere: the fallback surface colour on its side, snow on its cap.
  int red = 0, snow = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 30; x < 66; x++) {
      const float* p = one.pixel(x, y);
      red += std::fabs(p[0] - 0.5f) < 1e-3f && p[1] < 1e-3f && p[2] < 1e-3f;
      // Snow over the dark red: red above green, green equal to blue.
      snow += p[1] > 0.5f && p[0] - p[1] > 0.01f && std::fabs(p[1] - p[2]) < 1e-4f;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(snow, 3);
}

// scenes/perlin.json at 96 x 54, one sample through each pixel centre: one
// image on 1 and 8 threads (the wavy band's ramp sorts its noise-driven keys
// per thread); below, grey noise, dark-red veins on white marble and the
// dark-red rock speckle; above, the U ramp from red on the left to blue on
// the right.
TEST(PerlinScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scene = editedText(std::string(TESK_SOURCE_DIR) + "/scenes/perlin.json",
      {{"\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/perlin.png\"",
        "\"width\": 96, \"height\": 54, \"samples\": 1, \"jitter\": false, \"output\": \"" + dir.file("one.exr") +
            "\""}});
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(
      renderOnOneAndEight(dir.write("perlin.json", scene), dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // Counts over the lower row of panels, by column range.
  auto count = [&](int x0, int x1, auto&& is) {
    int n = 0;
    for (int y = 34; y < 48; y++)
      for (int x = x0; x < x1; x++) n += is(one.pixel(x, y));
    return n;
  };
  auto grey = [](const float* p) { return p[0] > 0.05f && p[0] < 0.95f && p[0] == p[1] && p[1] == p[2]; };
  auto veinRed = [](const float* p) { return std::fabs(p[0] - 0.3f) < 1e-3f && p[1] < 1e-3f && p[2] < 1e-3f; };
  // The speckle's band blends dark red into white: red above green, green
  // equal to blue.
  auto rockRed = [](const float* p) { return p[0] - p[1] > 0.05f && std::fabs(p[1] - p[2]) < 1e-5f; };
  auto white = [](const float* p) { return p[0] > 0.999f && p[1] > 0.999f && p[2] > 0.999f; };
  EXPECT_GT(count(14, 32, grey), 100);
  EXPECT_GT(count(39, 57, veinRed), 10);
  EXPECT_GT(count(39, 57, white), 10);
  EXPECT_GT(count(64, 82, rockRed), 10);
  EXPECT_GT(count(64, 82, white), 10);
  // The U ramp: mostly red at its left edge, mostly blue at its right, no green.
  const float* left = one.pixel(14, 16);
  const float* right = one.pixel(31, 16);
  EXPECT_GT(left[0], 0.8f);
  EXPECT_LT(left[2], 0.2f);
  EXPECT_GT(right[2], 0.8f);
  EXPECT_LT(right[0], 0.2f);
  EXPECT_LT(std::fabs(left[1]) + std::fabs(right[1]), 1e-6f);
}

}  // namespace

// scenes/switchdirt.json at 64 x 36, one sample through each pixel centre,
// the meshes by their full paths: one image on 1 and 8 threads, the three
// balls in their switched colours.
TEST(SwitchDirtScene, OneAndEightThreads) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/switchdirt.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  TempFolder dir;
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = scene.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    scene.replace(at, from.size(), to);
  };
  replace("\"width\": 400, \"height\": 225, \"samples\": 4, \"seed\": 1, \"output\": \"out/switchdirt.png\"",
          "\"width\": 64, \"height\": 36, \"samples\": 1, \"seed\": 1, \"jitter\": false, \"output\": \"" +
              dir.file("one.exr") + "\"");
  replace("\"obj\": \"sphere.obj\"", "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  replace("\"obj\": \"../../shared/data/meshes/stanford-bunny.obj\"", "\"obj\": \"" + bunnyPath() + "\"");
  const std::string path = dir.write("switchdirt.json", scene);
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // Each ball shows its switched colour somewhere: a pixel whose own channel leads.
  int red = 0, green = 0, blue = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < one.width; x++) {
      const float* p = one.pixel(x, y);
      red += p[0] > 0.3f && p[0] > 2 * p[1] && p[0] > 2 * p[2];
      green += p[1] > 0.3f && p[1] > 2 * p[0] && p[1] > 2 * p[2];
      blue += p[2] > 0.3f && p[2] > 2 * p[0] && p[2] > 1.5f * p[1];
    }
  EXPECT_GT(red, 2);
  EXPECT_GT(green, 2);
  EXPECT_GT(blue, 2);
}
