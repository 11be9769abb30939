// The demo scene scenes/xsicolour.json rendered by tesk-render with one
// sample through each pixel's centre, on 1 and 8 threads (one image): a grid
// of quads over the ramp (u, v, 0) of a map channel, each pixel's uv from
// where its pinhole ray meets the plane z = 0, and each quad's colour
// against the node's formula at that uv: the ramp itself, its intensity
// doubled, its inversion, its square, the keyed band, the switched colour,
// the float nodes as grey (mean, inverted, doubled and clipped, remapped,
// restricted), the keyer's alpha and the decoded vector; the three
// correction nodes change the ramp's colours.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace TUtils;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsicolourrender {

const int size = 96;
const double cameraDistance = 5, fovDegrees = 60, side = 1.2;
const double columns[] = {-2.7, -1.3, 0.1, 1.5}, rows[] = {1.5, 0.1, -1.3, -2.7};

std::string testScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/xsicolour.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string from = "{\"width\": 240, \"height\": 240, \"samples\": 1, \"seed\": 1, \"output\": \"out/xsicolour.png\"";
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "{\"width\": 96, \"height\": 96, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\"");
  return dir.write("xsicolour.json", scene);
}

struct RGB {
  double r, g, b;
};
using Formula = std::function<RGB(double u, double v)>;

RGB grey(double x) { return {x, x, x}; }

TEST(XSIColourRender, EachNodeGivesItsFormula) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, size);
  EXPECT_EQ(differingValues(a, b), 0);
  auto mean = [](double u, double v) { return (u + v) / 3; };
  // The quads row by row; no formula for the three correction nodes.
  const Formula formulas[16] = {
      nullptr,
      nullptr,
      nullptr,
      [](double u, double v) { return grey((0.299 * u + 0.587 * v) * 2); },
      [](double u, double v) { return RGB{1 - u, 1 - v, 1}; },
      [](double u, double v) { return RGB{u * u, v * v, 0}; },
      [](double u, double v) { return u >= 0.3 && u <= 0.6 ? RGB{0, 0, 1} : RGB{u, v, 0}; },
      [](double, double) { return RGB{0.2, 0.6, 0.9}; },
      [&](double u, double v) { return grey(mean(u, v)); },
      [&](double u, double v) { return grey(std::max(0.0, 1 - mean(u, v))); },
      [&](double u, double v) { return grey(std::min(2 * mean(u, v), 0.8)); },
      [&](double u, double v) { return grey(0.8 - 0.6 * mean(u, v)); },
      [&](double u, double v) { return grey(std::min(mean(u, v), 0.4)); },
      [](double u, double) { return grey(u >= 0.3 && u <= 0.6 ? 0.3 : 1); },
      [](double u, double v) { return RGB{u - 0.5, v - 0.5, -0.5}; },
      [](double u, double v) { return RGB{u, v, 0}; },
  };
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / size;
  int checked[16] = {}, changed[3] = {};
  for (int py = 0; py < size; py++)
    for (int px = 0; px < size; px++) {
      const double x = cameraDistance * (px + 0.5 - size / 2.0) * sx;
      const double y = -cameraDistance * (py + 0.5 - size / 2.0) * sx;
      for (int q = 0; q < 16; q++) {
        const double u = (x - columns[q % 4]) / side, v = (y - rows[q / 4]) / side;
        if (!(u > 0.03 && u < 0.97 && v > 0.03 && v < 0.97)) continue;
        SCOPED_TRACE(testing::Message() << "quad " << q << ", pixel " << px << ", " << py);
        const float* p = a.pixel(px, py);
        if (!formulas[q]) {
          // The correction nodes move the ramp's colour.
          changed[q] += std::fabs(p[0] - u) + std::fabs(p[1] - v) + std::fabs(p[2]) > 0.05;
          continue;
        }
        // Off the keyed band's edges.
        if ((q == 6 || q == 13) && (std::fabs(u - 0.3) < 0.02 || std::fabs(u - 0.6) < 0.02)) continue;
        const RGB e = formulas[q](u, v);
        checked[q]++;
        if (q == 14) {
          // The vector's positive channels (the image keeps no negative light).
          if (e.r > 0.05) EXPECT_NEAR(p[0], e.r, 1e-4);
          if (e.g > 0.05) EXPECT_NEAR(p[1], e.g, 1e-4);
          continue;
        }
        EXPECT_NEAR(p[0], e.r, 1e-4);
        EXPECT_NEAR(p[1], e.g, 1e-4);
        EXPECT_NEAR(p[2], e.b, 1e-4);
      }
    }
  for (int q = 3; q < 16; q++) EXPECT_GT(checked[q], 200) << "quad " << q;
  for (int q = 0; q < 3; q++) EXPECT_GT(changed[q], 200) << "quad " << q;
}

}  // namespace xsicolourrender
