// The demo's row of noise-driven swatches (scenes/textures.json: the three
// noise types, the five blends 3D-mapped, the swirl through the box
// generator) rendered by tesk-render, with a camera of the test's on that
// row: 8 threads give the image of 1 thread, and each swatch shows a
// pattern (its inner pixels are not all one colour) in its own colours.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const int width = 192, height = 32;
const double cameraDistance = 7, fovDegrees = 66, rowY = 2.675;
const double firstX = -3.8, step = 0.85, side = 0.75, bottom = 2.3;
const int swatches = 9;

std::string rowScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/textures.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const size_t start = scene.find("\"render\": ");
  const size_t end = scene.find('\n', start);
  if (start == std::string::npos || end == std::string::npos) return "";
  std::ostringstream render;
  render << "\"render\": {\"width\": " << width << ", \"height\": " << height
         << ", \"samples\": 1, \"jitter\": false, \"output\": \"" << output << "\", \"camera\": {\"position\": [0, "
         << rowY << ", " << cameraDistance << "], \"target\": [0, " << rowY << ", 0], \"up\": [0, 1, 0], \"fov\": "
         << fovDegrees << "}},";
  scene.replace(start, end - start, render.str());
  return dir.write("row.json", scene);
}

TEST(ProceduralRender, SwatchesShowTheirPatternsOnAnyThreadCount) {
  TempFolder dir;
  const std::string path = rowScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, width);
  ASSERT_EQ(a.height, height);
  EXPECT_EQ(differingValues(a, b), 0);
  // The pixel whose centre's ray meets the row's plane at (x, y).
  const double scale = 2 * std::tan(fovDegrees * M_PI / 360) * cameraDistance / width;
  auto pixelAt = [&](double x, double y) {
    return a.pixel(int(std::floor(width / 2.0 + x / scale)), int(std::floor(height / 2.0 - (y - rowY) / scale)));
  };
  for (int s = 0; s < swatches; s++) {
    SCOPED_TRACE(s);
    float lo = 1e30f, hi = -1e30f;
    const double x0 = firstX + step * s;
    for (double u = 0.15; u < 0.86; u += 0.07)
      for (double v = 0.15; v < 0.86; v += 0.07) {
        const float* p = pixelAt(x0 + side * u, bottom + side * v);
        const float sum = p[0] + p[1] + p[2];
        lo = std::min(lo, sum);
        hi = std::max(hi, sum);
        EXPECT_GT(sum, 0.0f) << "a swatch pixel shows the background";
      }
    EXPECT_GT(hi - lo, 0.05f) << "one colour over the whole swatch";
  }
}

}  // namespace
