// The demo scene scenes/xsipatterns.json rendered by tesk-render with one
// sample through each pixel's centre, on 1 and 8 threads (one image). Each
// pixel is told by the pinhole ray through it, and its uv on its quad or
// sprite from where the ray meets the plane z = 0. The cell quad is grey,
// near white at the feature points and dark between them; the flagstone
// quad grey stones in mortar of exactly black; the ripple quad exactly the
// even grey 0.5 off the ring (closer than 0.15 or farther than 0.45 from
// the origin in uv) and away from it on the ring; the vein quad white in
// the band and dark off it; each sprite, a star of falloff times shape,
// bright along its axes and dark on its diagonals and beyond its reach.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsipatternsrender {

const int size = 96;
const double cameraDistance = 5, fovDegrees = 60;
const double quadSide = 1.6, spriteSide = 0.7;

std::string testScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/xsipatterns.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string from = "{\"width\": 240, \"height\": 240, \"samples\": 4, \"seed\": 1, \"output\": \"out/xsipatterns.png\"";
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "{\"width\": 96, \"height\": 96, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\"");
  return dir.write("xsipatterns.json", scene);
}

// Where (x, y) falls in the square from (x0, y0) of side s, as a fraction
// of the side along each axis; false outside it or within `margin` of its
// edges.
bool inSquare(double x, double y, double x0, double y0, double s, double& fu, double& fv, double margin = 0.03) {
  fu = (x - x0) / s, fv = (y - y0) / s;
  return fu > margin && fu < 1 - margin && fv > margin && fv < 1 - margin;
}

// The star of a sprite at its uv: the linear falloff times the four-branch
// star, both round the centre.
double starMask(double u, double v) {
  const double dx = 2 * (u - 0.5), dy = 2 * (v - 0.5), d = std::hypot(dx, dy);
  if (d >= 1) return 0;
  return (1 - d) * (std::cos(4 * std::atan2(dy, dx)) + 1) / 2;
}

TEST(XSIPatternsRender, EachObjectShowsItsPattern) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, size);
  ASSERT_EQ(a.height, size);
  EXPECT_EQ(differingValues(a, b), 0);
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / size;
  const double spriteX[] = {-0.4, 0.4, 1.2, 2.0}, spriteY[] = {-0.6, -1.4};
  int cell = 0, cellDark = 0, cellBright = 0, flag = 0, mortar = 0, stone = 0, ripple = 0, even = 0, wave = 0;
  int vein = 0, veinWhite = 0, veinDark = 0, starBright = 0, starDark = 0;
  for (int py = 0; py < size; py++)
    for (int px = 0; px < size; px++) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
      const float* p = a.pixel(px, py);
      const double x = cameraDistance * (px + 0.5 - size / 2.0) * sx;
      const double y = -cameraDistance * (py + 0.5 - size / 2.0) * sx;
      double fu, fv;
      auto grey = [&] {
        EXPECT_NEAR(p[0], p[1], 1e-6f);
        EXPECT_NEAR(p[0], p[2], 1e-6f);
      };
      if (inSquare(x, y, -2.7, 0.2, quadSide, fu, fv)) {
        cell++;
        grey();
        cellDark += p[0] < 0.45f;
        cellBright += p[0] > 0.8f;
      } else if (inSquare(x, y, -0.8, 0.2, quadSide, fu, fv)) {
        flag++;
        grey();
        mortar += p[0] == 0;
        stone += p[0] > 0.05f;
        EXPECT_LE(p[0], 0.8f + 1e-6f);
      } else if (inSquare(x, y, 1.1, 0.2, quadSide, fu, fv)) {
        ripple++;
        grey();
        const double d = std::hypot(fu - 0.5, fv - 0.5);
        if (d < 0.14 || d > 0.46) {
          EXPECT_EQ(p[0], 0.5f) << "off the ring";
          even++;
        }
        wave += std::fabs(p[0] - 0.5f) > 0.1f;
      } else if (inSquare(x, y, -2.7, -1.8, quadSide, fu, fv)) {
        vein++;
        grey();
        veinWhite += p[0] == 1;
        veinDark += p[0] < 0.3f;
      } else {
        for (double cy : spriteY)
          for (double cx : spriteX) {
            if (!inSquare(x, y, cx - spriteSide / 2, cy - spriteSide / 2, spriteSide, fu, fv, 0)) continue;
            const double m = starMask(fu, fv);
            if (m > 0.3) {
              starBright++;
              EXPECT_GT(p[0], 0.1f);
            } else if (m < 0.005) {
              starDark++;
              EXPECT_LT(p[0], 0.02f);
            }
          }
      }
    }
  EXPECT_GT(cell, 400);
  EXPECT_GT(cellDark, cell / 20);
  EXPECT_GT(cellBright, cell / 100);
  EXPECT_GT(flag, 400);
  EXPECT_GT(mortar, flag / 10);
  EXPECT_GT(stone, flag / 3);
  EXPECT_GT(ripple, 400);
  EXPECT_GT(even, ripple / 4);
  EXPECT_GT(wave, ripple / 20);
  EXPECT_GT(vein, 400);
  EXPECT_GT(veinWhite, vein / 50);
  EXPECT_GT(veinDark, vein / 5);
  EXPECT_GT(starBright, 40);
  EXPECT_GT(starDark, 100);
}

}  // namespace xsipatternsrender
