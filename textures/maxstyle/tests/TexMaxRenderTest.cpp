// The demo scene scenes/textures.json, made small and rendered by
// tesk-render with every sample through its pixel's centre: each quad shows
// the uvw of its placement as colour through the test material's light
// BSDF. Every pixel is checked against the uvw worked out from the pinhole
// camera's ray through the pixel centre, the plane the quads lie in and the
// quad's placement; the jittered and noised quads against the bounds their
// placement keeps. 8 threads give the same image.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const int width = 96, height = 48;
const double cameraDistance = 6, fovDegrees = 48;
const double gap = 1.25, left = -2.375, top = 0.125;  // the quads' layout: 4 a row
enum Placement { plain, wrapped, mirrored, cropped, placed, jittered, noised, quadCount };

// The scene file with a small render block of the test's (and `extra`
// keys in it), the plain quad's texture given `plainParams` besides its own.
std::string testScene(const TempFolder& dir, const std::string& output, const std::string& extra = "",
                      const std::string& plainParams = "", const std::string& plugins = "") {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/textures.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const size_t start = scene.find("\"render\": ");
  const size_t end = scene.find('\n', start);
  if (start == std::string::npos || end == std::string::npos) return "";
  scene.replace(start, end - start,
                "\"render\": {" + extra + "\"width\": 96, \"height\": 48, \"samples\": 1, \"jitter\": false, \"output\": \"" + output +
                    "\", \"camera\": {\"position\": [0, 0, 6], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 48}},");
  if (!plainParams.empty()) {
    const std::string plain = "\"name\": \"plainTex\", \"params\": {";
    const size_t at = scene.find(plain);
    if (at == std::string::npos) return "";
    scene.insert(at + plain.size(), plainParams + ", ");
  }
  if (!plugins.empty()) {
    const size_t at = scene.find("\"plugins\": [");
    if (at == std::string::npos) return "";
    scene.insert(at + std::string("\"plugins\": [").size(), "\n    " + plugins + ",");
  }
  return dir.write("textures.json", scene);
}

float fract(float x) { return x - std::floor(x); }
float mirror(float x) {
  const float y = 2 * fract(x);
  return y > 1 ? 2 - y : y;
}

TEST(TexMaxRender, EveryPixelShowsItsPlacedUVW) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), a, b));
  ASSERT_EQ(a.width, width);
  ASSERT_EQ(a.height, height);
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / width;
  const double margin = 0.02;  // pixels this near a quad's edge may show either side
  int counted[quadCount] = {};
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
      const float* p = a.pixel(px, py);
      const float* q = b.pixel(px, py);
      for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], q[k]);
      // Where the ray through the pixel centre meets the plane z = 0.
      const double x = cameraDistance * (px + 0.5 - width / 2.0) * sx;
      const double y = -cameraDistance * (py + 0.5 - height / 2.0) * sx;
      int quad = -1;
      float lx = 0, ly = 0;
      bool nearEdge = false;
      for (int k = 0; k < quadCount; k++) {
        const double ox = left + gap * (k % 4), oy = top - gap * (k / 4);
        const double ux = x - ox, uy = y - oy;
        if (ux > -margin && ux < 1 + margin && uy > -margin && uy < 1 + margin) {
          if (ux < margin || ux > 1 - margin || uy < margin || uy > 1 - margin) nearEdge = true;
          quad = k;
          lx = float(ux);
          ly = float(uy);
        }
      }
      if (nearEdge) continue;
      if (quad < 0) {
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "background";
        continue;
      }
      counted[quad]++;
      bool valid = true;
      float u = lx, v = ly;
      switch (quad) {
        case wrapped: u = fract(3 * lx), v = fract(3 * ly); break;
        case mirrored: u = mirror(3 * lx), v = mirror(3 * ly); break;
        case cropped: u = 0.5f * (lx + 0.5f), v = 0.5f * (ly + 0.5f); break;
        case placed:
          valid = lx >= 0.25f && lx <= 0.75f && ly >= 0.25f && ly <= 0.75f;
          u = (lx - 0.25f) * 2, v = (ly - 0.25f) * 2;
          break;
        default: break;
      }
      // Tiles' borders, where rounding picks either tile.
      if ((quad == wrapped || quad == mirrored) && (fract(3 * lx + 0.01f) < 0.02f || fract(3 * ly + 0.01f) < 0.02f))
        continue;
      if (quad == placed && (std::fabs(lx - 0.25f) < 1e-3f || std::fabs(lx - 0.75f) < 1e-3f ||
                             std::fabs(ly - 0.25f) < 1e-3f || std::fabs(ly - 0.75f) < 1e-3f))
        continue;
      if (quad == jittered) {
        // A placed sector of the cell, or nothing.
        EXPECT_GE(p[0], 0);
        EXPECT_LE(p[0], 1 + 1e-5f);
        EXPECT_GE(p[1], 0);
        EXPECT_LE(p[1], 1 + 1e-5f);
        continue;
      }
      if (quad == noised) {
        // Noise only moves u and v up (and back into the tile above 1).
        EXPECT_TRUE(p[0] >= lx - 1e-5f || p[0] < lx) << p[0];
        EXPECT_LT(p[0] - lx, 0.25f);
        EXPECT_GE(p[1], ly - 1e-5f);
        EXPECT_LT(p[1] - ly, 0.25f);
        continue;
      }
      if (!valid) {
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "outside the placed sector";
        continue;
      }
      EXPECT_NEAR(p[0], u, 1e-5f) << "quad " << quad;
      EXPECT_NEAR(p[1], v, 1e-5f) << "quad " << quad;
      EXPECT_NEAR(p[2], 0, 1e-5f) << "quad " << quad;
    }
  for (int k = 0; k < quadCount; k++) EXPECT_GT(counted[k], 40) << "quad " << k;
}

// Camera rays carry their direction's change over one pixel, hits the
// change of their point: on the plane facing the camera the pinhole moves
// the hit by distance * pixel size per pixel, which the plain quad's
// filtered look-ups show as their footprint in uvw (the quad is the unit
// box); with filtering off they show the uvw.
// The footprint of a pixel on the quads: its step at the quads' distance.
// An orthographic view 0.75 times as wide there as the pinhole's (its
// focal distance 4.5 instead of 6) has 0.75 times the step, the rays moving
// their origin across the pixel instead of their direction.
TEST(TexMaxRender, FilteredLookupsSeeThePixelsFootprint) {
  const double sx = 2 * std::tan(fovDegrees * M_PI / 360) / width;
  const float step = float(cameraDistance * sx);
  const std::string ortho =
      "{\"type\": \"SettingsCamera\", \"name\": \"ortho\", \"params\": {\"type\": 7, \"fov\": " +
      std::to_string(fovDegrees * M_PI / 180) + "}},\n    {\"type\": \"SettingsCameraDof\", \"name\": \"dof\", " +
      "\"params\": {\"focal_dist\": 4.5}}";
  struct Case {
    const char* label;
    bool filter;
    std::string plugins;
    double scale;  // of the view's width at the quads, against the pinhole's
  } cases[] = {{"filtered", true, "", 1},
               {"filter_textures false", false, "", 1},
               {"filtered, orthographic", true, ortho, 0.75}};
  for (const Case& c : cases) {
    const bool filter = c.filter;
    SCOPED_TRACE(c.label);
    TempFolder dir;
    const std::string path = testScene(dir, dir.file("f.exr"), filter ? "" : "\"filter_textures\": false, ",
                                       "\"show_footprint\": true", c.plugins);
    ASSERT_FALSE(path.empty());
    const RunResult r = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR +
                                  "\" -q -threads 2 " + path);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image a = readImage(dir.file("f.exr"));
    ASSERT_EQ(a.width, width);
    int counted = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double x = c.scale * cameraDistance * (px + 0.5 - width / 2.0) * sx - left;
        const double y = -c.scale * cameraDistance * (py + 0.5 - height / 2.0) * sx - top;
        if (!(x > 0.02 && x < 0.98 && y > 0.02 && y < 0.98)) continue;
        counted++;
        const float* p = a.pixel(px, py);
        SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
        EXPECT_NEAR(p[0], filter ? float(c.scale * step) : float(x), 1e-5f);
        EXPECT_NEAR(p[1], filter ? float(c.scale * step) : float(y), 1e-5f);
        EXPECT_NEAR(p[2], 0, 1e-6f);
      }
    EXPECT_GT(counted, 40);
  }
}

}  // namespace
