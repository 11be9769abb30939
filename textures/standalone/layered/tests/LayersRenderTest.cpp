// The demo scene scenes/layers.json rendered by tesk-render with one sample
// through each pixel's centre, on 1 and 8 threads (one image): each pixel's
// uv from where its pinhole ray meets the plane z = 0; the radial gradient
// and the colour mix against their formulas at that uv, the XSI stack's
// opaque disc yellow in the middle and the checker in the corners, the
// layered panel showing both checker colours.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const int size = 64;
const double cameraDistance = 5, fovDegrees = 48, side = 1.8;
// Panels: TexLayered, TexColor8Mix, TexXSILayered, TexXSIGradient (lower-left corners).
const double corners[4][2] = {{-1.9, 0.1}, {0.1, 0.1}, {-1.9, -1.9}, {0.1, -1.9}};

std::string testScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/layers.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string from = "{\"width\": 160, \"height\": 160, \"samples\": 1, \"seed\": 1, \"output\": \"out/layers.png\"";
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "{\"width\": 64, \"height\": 64, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\"");
  return dir.write("layers.json", scene);
}

struct RGB {
  double r, g, b;
};
RGB lerp(const RGB& a, const RGB& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Black at 0, red at 0.5, white from 1 on, of the radial distance.
RGB radial(double u, double v) {
  const double l = std::sqrt(2 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)));
  const RGB black{0, 0, 0}, red{0.9, 0.05, 0.05}, white{1, 1, 1};
  if (l > 1) return white;
  return l < 0.5 ? lerp(black, red, l / 0.5) : lerp(red, white, (l - 0.5) / 0.5);
}

// Grey 0.5; red by weight u (mode 1); green 0.6 x 0.4 added (mode 2); blue
// (0, 0.2, 1) by weight v screened (mode 12).
RGB mixed(double u, double v) {
  RGB a{0.5 * (1 - u) + u, 0.5 * (1 - u), 0.5 * (1 - u)};
  a.g += 0.24;
  const RGB x{0, 0.2 * v, v};
  return {a.r + x.r - x.r * a.r, a.g + x.g - x.g * a.g, a.b + x.b - x.b * a.b};
}

}  // namespace

TEST(LayersRender, PanelsShowTheirCompositesOnOneAndEightThreads) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, size);
  EXPECT_EQ(differingValues(a, b), 0);
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / size;
  int checked[4] = {}, light = 0, dark = 0, yellow = 0, corner = 0;
  for (int py = 0; py < size; py++)
    for (int px = 0; px < size; px++) {
      const double x = cameraDistance * (px + 0.5 - size / 2.0) * sx;
      const double y = -cameraDistance * (py + 0.5 - size / 2.0) * sx;
      for (int q = 0; q < 4; q++) {
        const double u = (x - corners[q][0]) / side, v = (y - corners[q][1]) / side;
        if (!(u > 0.02 && u < 0.98 && v > 0.02 && v < 0.98)) continue;
        SCOPED_TRACE(testing::Message() << "panel " << q << ", pixel " << px << ", " << py);
        const float* p = a.pixel(px, py);
        checked[q]++;
        auto near = [&](const RGB& e, double tol) {
          return std::fabs(p[0] - e.r) < tol && std::fabs(p[1] - e.g) < tol && std::fabs(p[2] - e.b) < tol;
        };
        if (q == 0) {
          light += near({0.9, 0.9, 0.85}, 1e-4);
          dark += near({0.2, 0.35, 0.6}, 1e-4);
        } else if (q == 1) {
          const RGB e = mixed(u, v);
          EXPECT_NEAR(p[0], e.r, 1e-4);
          EXPECT_NEAR(p[1], e.g, 1e-4);
          EXPECT_NEAR(p[2], e.b, 1e-4);
        } else if (q == 2) {
          const double r = std::hypot(u - 0.5, v - 0.5);
          if (r < 0.2) yellow += near({1, 0.85, 0.1}, 1e-4);
          if (r > 0.6) corner += near({0.9, 0.9, 0.85}, 1e-4) || near({0.2, 0.35, 0.6}, 1e-4);
        } else {
          const RGB e = radial(u, v);
          EXPECT_NEAR(p[0], e.r, 1e-4);
          EXPECT_NEAR(p[1], e.g, 1e-4);
          EXPECT_NEAR(p[2], e.b, 1e-4);
        }
      }
    }
  for (int q = 0; q < 4; q++) EXPECT_GT(checked[q], 300) << "panel " << q;
  EXPECT_GT(light, 30);
  EXPECT_GT(dark, 30);
  EXPECT_GT(yellow, 30);
  EXPECT_GT(corner, 10);
}
