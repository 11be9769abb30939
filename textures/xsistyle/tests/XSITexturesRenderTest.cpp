// The demo scene scenes/xsitextures.json rendered by tesk-render with one
// sample through each pixel's centre, on 1 and 8 threads (one image). The
// quad shows its map channel through xsiUVWGenChannel with both alternate
// flags (the even tiles mirrored), checked against the uv worked out from
// the pinhole ray through the pixel and the quad's corners; the sky shows
// the spherical mapping of xsiUVWGenEnvironment, checked against the
// latitude and longitude of that ray; every other pixel is hair, whose
// strand colours all keep r + b + 1.4 g = 1.52 (the identity's black or a
// map channel would not).
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const int width = 160, height = 100;
const double cameraDistance = 5, fovDegrees = 60;
const double quadLeft = -1.7, quadBottom = -0.9, quadSize = 1.5;

std::string testScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/xsitextures.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const size_t start = scene.find("\"render\": ");
  const size_t end = scene.find('\n', start);
  if (start == std::string::npos || end == std::string::npos) return "";
  scene.replace(start, end - start,
                "\"render\": {\"width\": 160, \"height\": 100, \"samples\": 1, \"jitter\": false, \"output\": \"" +
                    output +
                    "\", \"camera\": {\"position\": [0, 0, 5], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 60}},");
  return dir.write("xsitextures.json", scene);
}

double fract(double x) { return x - std::floor(x); }

// A coordinate of two tiles with the even tile mirrored.
double alternated(double t) {
  const double f = std::floor(t);
  return int(f) % 2 != 0 ? t - f : f + 1 - t;
}

TEST(XSITexturesRender, QuadSkyAndHairShowTheirGenerators) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, width);
  ASSERT_EQ(a.height, height);
  EXPECT_EQ(differingValues(a, b), 0);
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / width;
  int quad = 0, sky = 0, hair = 0;
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
      const float* p = a.pixel(px, py);
      const double dx = (px + 0.5 - width / 2.0) * sx, dy = -(py + 0.5 - height / 2.0) * sx, dz = -1;
      // Where the ray meets the quad's plane z = 0, in the quad's unit square.
      const double lx = (cameraDistance * dx - quadLeft) / quadSize, ly = (cameraDistance * dy - quadBottom) / quadSize;
      const double margin = 0.01;
      if (lx > -margin && lx < 1 + margin && ly > -margin && ly < 1 + margin) {
        const bool edge = lx < margin || lx > 1 - margin || ly < margin || ly > 1 - margin;
        const bool seam = fract(2 * lx + 0.01) < 0.02 || fract(2 * ly + 0.01) < 0.02;
        if (edge || seam) continue;
        quad++;
        EXPECT_NEAR(p[0], alternated(2 * lx), 1e-4);
        EXPECT_NEAR(p[1], alternated(2 * ly), 1e-4);
        EXPECT_NEAR(p[2], 0, 1e-5);
        continue;
      }
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      const double u = fract(-std::atan2(dx, dz) / (2 * M_PI)), v = std::asin(dy / len) / M_PI + 0.5;
      if (std::fabs(p[0] - u) < 1e-4 && std::fabs(p[1] - v) < 1e-4 && std::fabs(p[2]) < 1e-5) {
        sky++;
        continue;
      }
      hair++;
      EXPECT_GT(dx, 0) << "hair only right of the middle";
      EXPECT_NEAR(p[0] + p[2] + 1.4 * p[1], 1.52, 0.004) << p[0] << " " << p[1] << " " << p[2];
      EXPECT_GE(p[0], 0.199f);
      EXPECT_LE(p[0], 0.901f);
    }
  EXPECT_GT(quad, 1200);
  EXPECT_GT(sky, 5000);
  EXPECT_GT(hair, 100);
}

}  // namespace
