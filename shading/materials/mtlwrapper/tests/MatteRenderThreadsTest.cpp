// The wrappers on many render threads at once: the shadow-catcher demo
// (scenes/mattes.json: a matte ground catching a wrapped ball's shadow)
// rendered small through tesk-render on eight threads gives the one-thread
// image bit for bit (the matte BSDFs and fragments come from per-thread
// pools and managers and take no lock).
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

TEST(MatteRenderThreadsTest, EightThreadsGiveTheOneThreadImage) {
  const std::string scene = smallDemoSceneText("mattes.json", 48, 36, 2);
  ASSERT_NE(scene.find("\"MtlWrapper\""), std::string::npos);
  ASSERT_NE(scene.find("\"MtlWrapperMaya\""), std::string::npos);
  MtlTempFolder dir;
  Image images[2];
  std::string errors;
  ASSERT_TRUE(renderTextOnOneAndEight(dir, scene, images, errors)) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(differingValues(images[0], images[1]), 0);
  // The matte's shadow: some ground pixels are darker than the plate and
  // their alpha stays 1.
  int shadowed = 0;
  for (int y = 0; y < images[0].height; y++)
    for (int x = 0; x < images[0].width; x++) {
      const float* p = images[0].pixel(x, y);
      shadowed += p[2] < 0.5f && p[0] < 0.2f && p[3] > 0.99f;
    }
  EXPECT_GT(shadowed, 10);
}

}  // namespace
