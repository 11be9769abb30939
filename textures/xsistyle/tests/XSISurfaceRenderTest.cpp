// The demo scene scenes/xsisurface.json made small (one sample through each
// pixel's centre) on 1 and 8 threads, one image: the TexSurfIncidence ball
// white where it faces the camera and dark at its rim, the TexXSIFalloff
// ball white in the middle and red at its rim.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsisurfacerender {

TEST(XSISurfaceScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string text = editedText(scenes + "xsisurface.json", {
      {"\"width\": 320, \"height\": 160, \"samples\": 4, \"output\": \"out/xsisurface.png\"",
       "\"width\": 64, \"height\": 32, \"samples\": 1, \"jitter\": false, \"output\": \"" + dir.file("one.exr") + "\""},
      {"\"obj\": \"sphere.obj\"", "\"obj\": \"" + scenes + "sphere.obj\""},
  });
  ASSERT_FALSE(text.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("xsisurface.json", text), dir.file("one.exr"), dir.file("eight.exr"), one,
                                  eight));
  ASSERT_EQ(one.width, 64);
  EXPECT_EQ(differingValues(one, eight), 0);
  // Row 16 through both balls' middles: the first lit pixel from the left
  // is the incidence ball's rim, the last from the right the falloff's.
  const int y = 16;
  int left = 0, right = one.width - 1;
  while (left < one.width && one.pixel(left, y)[0] <= 0) left++;
  while (right >= 0 && one.pixel(right, y)[0] <= 0) right--;
  ASSERT_LT(left, 20);
  ASSERT_GT(right, 44);
  const float* rim = one.pixel(left, y);
  const float* middle = one.pixel(14, y);
  EXPECT_LT(rim[0], 0.45f);
  EXPECT_GT(middle[0], 0.9f);
  EXPECT_NEAR(middle[0], middle[2], 1e-5f) << "grey";
  const float* falloffRim = one.pixel(right, y);
  const float* falloffMiddle = one.pixel(49, y);
  EXPECT_GT(falloffMiddle[1], 0.85f) << "near white";
  EXPECT_GT(falloffRim[0] - falloffRim[1], 0.3f) << "red";
}

}  // namespace xsisurfacerender
