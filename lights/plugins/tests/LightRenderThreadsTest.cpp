// 8 render threads on the sampler path give the image of one thread.
#include "lights/plugins/tests/LightScene.h"

#include <gtest/gtest.h>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

TEST(LightRenderThreads, EightThreadsOnTheSamplerPathGiveTheOneThreadImage) {
  LightScene s;
  s.light[0] = s.light[1] = 0;
  s.light[2] = 3;
  s.lightParams = R"(, "intensity": 9, "shadowRadius": 0.6, "shadowSubdivs": 4)";
  s.occluder = discParams(0.5, 1.5);
  s.samplers = true;
  s.samples = 16;
  Image one, eight;
  std::string errors;
  ASSERT_TRUE(render(s, one, errors, 1)) << errors;
  ASSERT_TRUE(render(s, eight, errors, 8)) << errors;
  int differing = 0;
  for (int y = 0; y < imageSize; y++)
    for (int x = 0; x < imageSize; x++)
      for (int c = 0; c < 3; c++) differing += one.pixel(x, y)[c] != eight.pixel(x, y)[c];
  EXPECT_EQ(differing, 0);
}

}  // namespace
