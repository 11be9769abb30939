// The demo scene scenes/mayaramp.json through tesk-render, made small: 1 and
// 8 render threads give one image (each thread shades from its own pool,
// and the ramps are shared read-only), and every sphere shows. The ray
// server is the ray-server library's own, so that a thread sanitizer sees
// the shading threads and not Embree's task pool.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return std::string();
  return text.replace(at, from.size(), to);
}

TEST(RampThreadsTest, EightThreadsGiveTheOneThreadImage) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/mayaramp.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = replaced(text.str(), R"("width": 480, "height": 200, "samples": 32)",
                               R"("width": 96, "height": 40, "samples": 2)");
  scene = replaced(scene, R"("obj": "sphere.obj")",
                   std::string(R"("obj": ")") + TESK_SOURCE_DIR + R"(/scenes/sphere.obj")");
  ASSERT_FALSE(scene.empty()) << "the demo scene's render block or mesh changed";
  MtlTempFolder dir;
  Image one, eight;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene, one, errors, "-rayserver default -threads 1")) << errors;
  ASSERT_TRUE(renderSceneText(dir, scene, eight, errors, "-rayserver default -threads 8")) << errors;
  ASSERT_EQ(one.width, 96);
  ASSERT_EQ(eight.width, 96);
  int differing = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < one.width; x++)
      for (int k = 0; k < 4; k++) differing += one.pixel(x, y)[k] != eight.pixel(x, y)[k];
  EXPECT_EQ(differing, 0);
  // The three spheres along the middle row differ from the sky and ground.
  const int y = one.height * 3 / 5;
  for (int x : {one.width / 2 - 28, one.width / 2, one.width / 2 + 28}) {
    const float* p = one.pixel(x, y);
    EXPECT_GT(p[0] + p[1] + p[2], 0.05f) << "pixel " << x;
  }
}

}  // namespace
