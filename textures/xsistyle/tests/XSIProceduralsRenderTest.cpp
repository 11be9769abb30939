// The demo scene scenes/xsiprocedurals.json rendered by tesk-render with one
// sample through each pixel's centre, on 1 and 8 threads (one image). Each
// pixel is told by the pinhole ray through it: on the wood quad every colour
// keeps red >= green >= blue (mixes of the filler, vein and grain browns)
// and both pale rings and dark veins show; the rock quad is grey, with black
// and white granules; the fabric quad is grey, pale threads over a black
// gap; the sphere is pure white where its normal points up (beyond 0.9) and
// its surface colour where it points down. The counts ask for a share of
// each kind, well below what the scene shows.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsiproceduralsrender {

const int size = 120;
const double cameraDistance = 5, fovDegrees = 60;
const double sphereX = 1.3, sphereY = -1.3, sphereRadius = 1.05;

std::string testScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/xsiprocedurals.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string from = "{\"width\": 300, \"height\": 300, \"samples\": 4, \"seed\": 1, \"output\": \"out/xsiprocedurals.png\"";
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "{\"width\": 120, \"height\": 120, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\"");
  return dir.write("xsiprocedurals.json", scene);
}

// Whether (x, y) on the plane z = 0 lies inside the quad from (x0, y0) of
// side 2.2, `margin` in from its edges.
bool inQuad(double x, double y, double x0, double y0, double margin = 0.05) {
  return x > x0 + margin && x < x0 + 2.2 - margin && y > y0 + margin && y < y0 + 2.2 - margin;
}

TEST(XSIProceduralsRender, EachObjectShowsItsTexture) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, size);
  ASSERT_EQ(a.height, size);
  EXPECT_EQ(differingValues(a, b), 0);
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / size;
  int wood = 0, paleWood = 0, darkWood = 0, rock = 0, blackRock = 0, whiteRock = 0, fabric = 0, gap = 0, thread = 0;
  int snow = 0, bare = 0;
  for (int py = 0; py < size; py++)
    for (int px = 0; px < size; px++) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
      const float* p = a.pixel(px, py);
      const double dx = (px + 0.5 - size / 2.0) * sx, dy = -(py + 0.5 - size / 2.0) * sx;
      const double x = cameraDistance * dx, y = cameraDistance * dy;
      if (inQuad(x, y, -2.4, 0.2)) {
        wood++;
        EXPECT_GE(p[0], p[1]);
        EXPECT_GE(p[1], p[2]);
        paleWood += p[0] > 0.7f;
        darkWood += p[0] < 0.3f;
      } else if (inQuad(x, y, 0.2, 0.2)) {
        rock++;
        EXPECT_NEAR(p[0], p[1], 1e-5f);
        EXPECT_NEAR(p[0], p[2], 1e-5f);
        blackRock += p[0] < 0.15f;
        whiteRock += p[0] > 0.85f;
      } else if (inQuad(x, y, -2.4, -2.4)) {
        fabric++;
        EXPECT_NEAR(p[0], p[1], 1e-5f);
        EXPECT_NEAR(p[0], p[2], 1e-5f);
        gap += p[0] < 1e-4f;
        thread += p[0] > 0.3f;
      } else {
        // The ray from the camera (0, 0, 5) along (dx, dy, -1) against the sphere.
        const double ox = -sphereX, oy = -sphereY, oz = cameraDistance;
        const double dd = dx * dx + dy * dy + 1, od = ox * dx + oy * dy - oz;
        const double disc = od * od - dd * (ox * ox + oy * oy + oz * oz - sphereRadius * sphereRadius);
        if (disc <= 0) continue;
        const double t = (-od - std::sqrt(disc)) / dd;
        const double nx = (ox + t * dx) / sphereRadius, ny = (oy + t * dy) / sphereRadius;
        const double nz = (oz - t) / sphereRadius;
        // Not near the outline, where the facets lie inside the sphere.
        if ((-nx * dx - ny * dy + nz) / std::sqrt(dd) < 0.3) continue;
        if (ny > 0.9) {
          snow++;
          for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], 1.0f, 1e-4f) << k;
        } else if (ny < -0.1) {
          bare++;
          EXPECT_NEAR(p[0], 0.35f, 1e-4f);
          EXPECT_NEAR(p[1], 0.22f, 1e-4f);
          EXPECT_NEAR(p[2], 0.12f, 1e-4f);
        }
      }
    }
  EXPECT_GT(wood, 1500);
  EXPECT_GT(paleWood, wood / 10);
  EXPECT_GT(darkWood, wood / 20);
  EXPECT_GT(rock, 1500);
  EXPECT_GT(blackRock, rock / 20);
  EXPECT_GT(whiteRock, rock / 20);
  EXPECT_GT(fabric, 1500);
  EXPECT_GT(gap, fabric / 20);
  EXPECT_GT(thread, fabric / 4);
  EXPECT_GT(snow, 10);
  EXPECT_GT(bare, 300);
}

}  // namespace xsiproceduralsrender
