// The Maya row scene (scenes/mayatextures.json) through tesk-render, at a
// quarter of its pixels, one unjittered sample: each quad's self-
// illumination is a small network through one node of tesk_TexMaya, and
// the pixel at its centre shows the network's value, worked by hand here,
// within 1%; the noise row's four noise types and the bumped diffuse quad
// each vary across their quad; 1 and 8 threads give one image.
#include "platform/testing/RenderTestSupport.h"
#include "framework/base/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const int width = 320, height = 145;
const double cameraDistance = 11.8, cameraY = -0.6, fovDegrees = 48, spacing = 1.25, rowY = 0.7;
// The noise row: Perlin, Billow, Wave, Wispy, then the bumped quad.
const double noiseRowY = -2.1;
const int noiseQuads = 5;

struct Quad {
  const char* node;
  Color value;  // the network's value at the quad's centre
};
const Quad quads[] = {
    {"multiply", {0.8f, 0.45f, 0.2f}},
    {"gamma: 0.25, 0.5, 0.04 to the 1/2", {0.5f, 0.70710678f, 0.2f}},
    {"rgb to hsv, the hue over 360", {150.0f / 360, 2.0f / 3, 0.6f}},
    {"hsv (30, 0.8, 0.9) to rgb", {0.9f, 0.54f, 0.18f}},
    {"set range [0, 1] -> [0.2, 0.9]", {0.55f, 0.375f, 0.725f}},
    {"point-matrix product", {0.7f, 0.4f, 0.3f}},
    {"vector to colour", {0.1f, 0.7f, 0.9f}},
    {"distance 0.5 as grey", {0.5f, 0.5f, 0.5f}},
    {"sum of two colours", {0.6f, 0.4f, 0.5f}},
    {"float 0.65 as grey", {0.65f, 0.65f, 0.65f}},
    {"vector-matrix product with a transform texture", {0.9f, 0.5f, 0.2f}},
    {"condition 0.7 > 0.5", {0.2f, 0.8f, 0.3f}},
    {"uvw at the centre", {0.5f, 0.5f, 0}},
    {"luminance as grey", {0.576f, 0.576f, 0.576f}},
    {"colour and alpha", {0.9f, 0.2f, 0.6f}},
    {"conversion 0.4 x 2 as grey", {0.8f, 0.8f, 0.8f}},
};

std::string testScene(const std::string& output) {
  std::ifstream file(std::string(TESK_SOURCE_DIR) + "/scenes/mayatextures.json");
  std::stringstream text;
  text << file.rdbuf();
  std::string scene = text.str();
  const std::string render =
      "\"width\": 640, \"height\": 290, \"samples\": 4, \"seed\": 1, \"output\": \"out/mayatextures.png\"";
  const size_t at = scene.find(render);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos)
    scene.replace(at, render.size(), "\"width\": 320, \"height\": 145, \"samples\": 1, \"seed\": 1, \"jitter\": false, "
                                     "\"output\": \"" + output + "\"");
  return scene;
}

TEST(TexMayaRender, EachQuadShowsItsNetworksValue) {
  TempFolder dir;
  const std::string path = dir.write("maya.json", testScene(dir.file("one.exr")));
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, width);
  ASSERT_EQ(one.height, height);
  EXPECT_EQ(differingValues(one, eight), 0);
  const double pixel = cameraDistance * 2 * std::tan(fovDegrees * M_PI / 360) / width;
  for (int i = 0; i < 16; i++) {
    const Quad& q = quads[i];
    SCOPED_TRACE(q.node);
    const double cx = (i % 8 - 3.5) * spacing, cy = i < 8 ? rowY : -rowY;
    const int px = int(std::lround(cx / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(cy - cameraY) / pixel + height / 2.0 - 0.5));
    Color want = q.value;
    if (i == 12) {
      // The uvw quad's value at the pixel centre's point.
      want.r = float((px + 0.5 - width / 2.0) * pixel - cx + 0.5);
      want.g = float(-(py + 0.5 - height / 2.0) * pixel + cameraY - cy + 0.5);
    }
    const float* p = one.pixel(px, py);
    EXPECT_NEAR(p[0], want.r, 0.01 * std::max(0.1f, want.r));
    EXPECT_NEAR(p[1], want.g, 0.01 * std::max(0.1f, want.g));
    EXPECT_NEAR(p[2], want.b, 0.01 * std::max(0.1f, want.b));
  }
  // Each quad of the noise row varies over the middle half of its face.
  const int half = int(0.25 / pixel);
  for (int i = 0; i < noiseQuads; i++) {
    SCOPED_TRACE(i == noiseQuads - 1 ? "the bumped quad" : "noise quad");
    const double cx = (i - 2) * spacing;
    const int px = int(std::lround(cx / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(noiseRowY - cameraY) / pixel + height / 2.0 - 0.5));
    float lo = 1e9f, hi = -1e9f;
    for (int y = py - half; y <= py + half; y++)
      for (int x = px - half; x <= px + half; x++) {
        const float* p = one.pixel(x, y);
        const float l = (p[0] + p[1] + p[2]) / 3;
        lo = std::min(lo, l), hi = std::max(hi, l);
      }
    EXPECT_GT(lo, 0.0f) << "the quad is lit or glows everywhere";
    EXPECT_GT(hi - lo, 0.05f);
  }
}

}  // namespace
