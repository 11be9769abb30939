// The demo scene scenes/xsisurface.json made small (one sample through each
// pixel's centre) on 1 and 8 threads, one image: the TexSurfIncidence ball
// white where it faces the camera and dark at its rim, the TexXSIFalloff
// ball white in the middle and red at its rim, the vertex-coloured quad in
// colour and the weight-map quads grey; and the vertex colours of a mesh whose
// channel holds its positions against the test's own ray cast.
#include "platform/testing/PinholeReference.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

using namespace TUtils;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsisurfacerender {

TEST(XSISurfaceScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string text = editedText(scenes + "xsisurface.json", {
      {"\"width\": 320, \"height\": 240, \"samples\": 4, \"output\": \"out/xsisurface.png\"",
       "\"width\": 64, \"height\": 48, \"samples\": 1, \"jitter\": false, \"output\": \"" + dir.file("one.exr") + "\""},
      {"\"obj\": \"sphere.obj\"", "\"obj\": \"" + scenes + "sphere.obj\""},
  });
  ASSERT_FALSE(text.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("xsisurface.json", text), dir.file("one.exr"), dir.file("eight.exr"), one,
                                  eight));
  ASSERT_EQ(one.width, 64);
  EXPECT_EQ(differingValues(one, eight), 0);
  // Row 14 through both balls' middles: the first lit pixel from the left
  // is the incidence ball's rim, the last from the right the falloff's.
  const int y = 14;
  int left = 0, right = one.width - 1;
  while (left < one.width && one.pixel(left, y)[0] <= 0) left++;
  while (right >= 0 && one.pixel(right, y)[0] <= 0) right--;
  ASSERT_LT(left, 20);
  ASSERT_GT(right, 44);
  const float* rim = one.pixel(left, y);
  const float* middle = one.pixel(16, y);
  EXPECT_LT(rim[0], 0.45f);
  EXPECT_GT(middle[0], 0.9f);
  EXPECT_NEAR(middle[0], middle[2], 1e-5f) << "grey";
  const float* falloffRim = one.pixel(right, y);
  const float* falloffMiddle = one.pixel(48, y);
  EXPECT_GT(falloffMiddle[1], 0.85f) << "near white";
  EXPECT_GT(falloffRim[0] - falloffRim[1], 0.3f) << "red";
  // Below: the vertex colours (each pixel's channels sum to about 1 or more,
  // never grey), the two weight-map quads grey.
  int coloured = 0, grey = 0;
  for (int yy = 30; yy < 46; yy++)
    for (int x = 0; x < one.width; x++) {
      const float* p = one.pixel(x, yy);
      if (p[0] + p[1] + p[2] <= 0) continue;
      if (x < 32) coloured += std::fabs(p[0] - p[1]) > 0.05f || std::fabs(p[1] - p[2]) > 0.05f;
      else grey += p[0] == p[1] && p[1] == p[2];
    }
  EXPECT_GT(coloured, 100);
  EXPECT_GT(grey, 100);
}

// A bent quad (two triangles) whose map channel 1 holds each vertex's
// position, coloured by TexXSIVertexColorLookup (channel 3: map channel 1)
// through an emitting material: every pixel that sees it shows the point
// the test's own ray through the pixel centre hits.
TEST(XSISurfaceScene, VertexColoursAreTheHitPoints) {
  const Vector p[4] = {Vector(0, 0, 0), Vector(1, 0, 0.3f), Vector(1, 1, 0.6f), Vector(0, 1, 0.2f)};
  const int faces[6] = {0, 1, 2, 0, 2, 3};
  auto list = [&] {
    std::ostringstream s;
    for (int i = 0; i < 4; i++) s << (i ? ", " : "") << "[" << p[i].x << ", " << p[i].y << ", " << p[i].z << "]";
    return s.str();
  };
  const int W = 32, H = 32;
  const Vector eye(0.5f, 0.5f, 3), target(0.5f, 0.5f, 0);
  const float fov = 30;
  TempFolder dir;
  std::ostringstream scene;
  scene << R"({"render": {"width": 32, "height": 32, "samples": 1, "jitter": false, "output": ")" << dir.file("one.exr")
        << R"(",
    "camera": {"position": [0.5, 0.5, 3], "target": [0.5, 0.5, 0], "up": [0, 1, 0], "fov": 30}},
  "plugins": [
    {"type": "TexXSIVertexColorLookup", "name": "positions", "params": {"channel": 3}},
    {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@positions"}},
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [)"
        << list() << R"(], "faces": [0, 1, 2, 0, 2, 3],
      "map_channels": [[1, [)" << list() << R"(], [0, 1, 2, 0, 2, 3]]]}},
    {"type": "Node", "name": "quadNode", "params": {"geometry": "@quad", "material": "@glow"}}]})";
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("positions.json", scene.str()), dir.file("one.exr"), dir.file("eight.exr"),
                                  one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  const PinholeReference camera(eye, target, Vector(0, 1, 0), float(fov * M_PI / 180), W, H);
  int seen = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Vector d = camera.direction(x, y);
      // Moller-Trumbore in double against both triangles.
      bool hit = false;
      double best = 1e30, hx = 0, hy = 0, hz = 0;
      for (int f = 0; f < 2; f++) {
        const Vector& a = p[faces[3 * f]];
        const Vector& b = p[faces[3 * f + 1]];
        const Vector& c = p[faces[3 * f + 2]];
        const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double dv[3] = {d.x, d.y, d.z};
        const double pv[3] = {dv[1] * e2[2] - dv[2] * e2[1], dv[2] * e2[0] - dv[0] * e2[2], dv[0] * e2[1] - dv[1] * e2[0]};
        const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
        if (std::fabs(det) < 1e-12) continue;
        const double tv[3] = {double(eye.x) - a.x, double(eye.y) - a.y, double(eye.z) - a.z};
        const double u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) / det;
        const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
        const double v = (dv[0] * q[0] + dv[1] * q[1] + dv[2] * q[2]) / det;
        const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        // Points close to an edge could fall on either side in the render's float arithmetic.
        if (u < 1e-3 || v < 1e-3 || u + v > 1 - 1e-3 || t <= 0 || t >= best) continue;
        hit = true;
        best = t;
        hx = eye.x + t * dv[0], hy = eye.y + t * dv[1], hz = eye.z + t * dv[2];
      }
      if (!hit) continue;
      seen++;
      const float* c = one.pixel(x, y);
      ASSERT_NEAR(c[0], hx, 1e-5) << x << ", " << y;
      ASSERT_NEAR(c[1], hy, 1e-5) << x << ", " << y;
      ASSERT_NEAR(c[2], hz, 1e-5) << x << ", " << y;
    }
  EXPECT_GT(seen, 200);
}

// scenes/xsinormalmap.json made small: one image on 1 and 8 threads, and
// the domes show: along the floor's rows the shading varies where a flat
// map would give one value per row.
TEST(XSINormalMapScene, OneAndEightThreadsAndTheDomesShow) {
  TempFolder dir;
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string text = editedText(scenes + "xsinormalmap.json", {
      {"\"width\": 320, \"height\": 180, \"samples\": 8, \"seed\": 1, \"output\": \"out/xsinormalmap.png\"",
       "\"width\": 96, \"height\": 54, \"samples\": 1, \"jitter\": false, \"output\": \"" + dir.file("one.exr") + "\""},
      {"\"bitmaps/domes.png\"", "\"" + scenes + "bitmaps/domes.png\""},
  });
  ASSERT_FALSE(text.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("xsinormalmap.json", text), dir.file("one.exr"), dir.file("eight.exr"),
                                  one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // The near rows see a dome about every 7 pixels: their spread is large.
  int varied = 0;
  for (int y = 30; y < 54; y++) {
    float lo = 1e9f, hi = -1e9f;
    for (int x = 0; x < one.width; x++) lo = std::min(lo, one.pixel(x, y)[0]), hi = std::max(hi, one.pixel(x, y)[0]);
    varied += hi - lo > 0.2f;
  }
  EXPECT_GT(varied, 15);
}

}  // namespace xsisurfacerender
