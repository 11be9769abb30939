// The layering plug-ins on many render threads at once: the plug-in demo
// scene (scenes/brdfplugins.json: a layered coat behind a noise weight and a
// two-sided translucent leaf seen from both sides, among the other BRDF
// plug-ins) rendered small through tesk-render on eight threads gives the
// one-thread image bit for bit (the layered BSDFs and their layers come
// from per-thread pools and take no lock).
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

TEST(LayeringRenderThreadsTest, EightThreadsGiveTheOneThreadImage) {
  const std::string scene = smallDemoSceneText("brdfplugins.json", 64, 24, 2);
  ASSERT_NE(scene.find("\"BRDFLayered\""), std::string::npos);
  ASSERT_NE(scene.find("\"Mtl2Sided\""), std::string::npos);
  MtlTempFolder dir;
  Image images[2];
  std::string errors;
  ASSERT_TRUE(renderTextOnOneAndEight(dir, scene, images, errors)) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(differingValues(images[0], images[1]), 0);
  double sum = 0;
  for (float v : images[0].rgba) sum += v;
  EXPECT_GT(sum, 0);
}

}  // namespace
