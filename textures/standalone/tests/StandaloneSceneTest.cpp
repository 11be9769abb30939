// The standalone libraries together: paramdump -list names the four, and
// the demo scene scenes/standalone.json, made small, renders the same image
// on 1 and 8 threads; in it the receding checker's far rows are an even
// grey (no moiré) and the snow sphere shows the fallback dark red and a
// white cap.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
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
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/standalone.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string from = "\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/standalone.png\"";
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "\"width\": 96, \"height\": 54, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\"");
  // The sphere's mesh beside the scene's copy.
  const std::string mesh = "\"obj\": \"sphere.obj\"";
  const size_t m = scene.find(mesh);
  if (m == std::string::npos) return "";
  scene.replace(m, mesh.size(), "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  return dir.write("standalone.json", scene);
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

}  // namespace
