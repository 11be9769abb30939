// The tiles and layered swatches and the gradient ramp row above them of
// the demo scene scenes/textures.json through tesk-render: the scene at a
// small size gives the same image on 1 and 8 threads, and each swatch's
// centre, seen straight on through a pixel centre, shows what texprobe
// answers for its texture at uvw (0.5, 0.5).
#include "textures/maxstyle/tests/DemoScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const std::string renderLine = "\"width\": 480, \"height\": 444, \"samples\": 4";

using textest::demoScene;

std::string plugins() { return textest::demoPlugins(); }

TEST(LayeredTilesRender, EightThreadsGiveTheSameImage) {
  TempFolder dir;
  std::string demo = demoScene();
  const size_t at = demo.find(renderLine);
  ASSERT_NE(at, std::string::npos);
  demo.replace(at, renderLine.size(), "\"width\": 160, \"height\": 100, \"samples\": 1, \"jitter\": false");
  const std::string path = dir.write("demo.json", demo);
  const RunResult one = runRender(plugins() + "-q -threads 1 -o " + dir.file("one.exr") + " " + path);
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  const RunResult eight = runRender(plugins() + "-q -threads 8 -o " + dir.file("eight.exr") + " " + path);
  ASSERT_EQ(eight.exitCode, 0) << eight.errors;
  const Image a = readImage(dir.file("one.exr")), b = readImage(dir.file("eight.exr"));
  ASSERT_EQ(a.width, 160);
  ASSERT_EQ(b.width, 160);
  int differing = 0;
  for (int py = 0; py < a.height; py++)
    for (int px = 0; px < a.width; px++)
      for (int k = 0; k < 4; k++) differing += a.pixel(px, py)[k] != b.pixel(px, py)[k];
  EXPECT_EQ(differing, 0);
}

TEST(LayeredTilesRender, SwatchCentresShowTheirTextures) {
  // A swatch's texture and the centre of its 0.6 quad.
  struct Swatch {
    const char* texture;
    double x, y;
  };
  std::vector<Swatch> swatches;
  const char* textures[] = {"tilesCustomTex",   "tilesRunningTex", "tilesFlemishTex",    "tilesEnglishTex",
                         "tilesHalfRunningTex", "tilesStackTex", "tilesFineRunningTex", "tilesFineStackTex",
                         "layeredMultiplyTex", "layeredHueTex", "layeredOverlayTex",  "layeredDifferenceTex"};
  for (int k = 0; k < 12; k++) swatches.push_back({textures[k], -4.6 + 0.66 * k + 0.3, 3.15 + 0.3});
  // The row above: one gradient ramp per gradient type. The spiral's
  // angle has no value at its centre (a hair beside it lies on any side).
  const char* ramps[] = {"rampFourCornerTex", "rampBoxTex",    "rampDiagonalTex", "rampLightingTex",
                         "rampLinearTex",     "rampMappedTex", "rampNormalTex",   "rampPongTex",
                         "rampRadialTex",     nullptr,         "rampSweepTex",    "rampTartanTex"};
  for (int k = 0; k < 12; k++)
    if (ramps[k]) swatches.push_back({ramps[k], -4.6 + 0.66 * k + 0.3, 4.0 + 0.3});
  // One run renders every swatch's centre as a frame of its own: a 3 x 3
  // image straight at the centre, whose middle pixel's ray hits uvw (0.5,
  // 0.5), through a view keyed at the frame times (each frame is rendered
  // at its number; the view looks down -z).
  const std::string demo = textest::withRender(demoScene(), R"({"width": 3, "height": 3, "samples": 1, "jitter": false})");
  ASSERT_FALSE(demo.empty());
  std::ostringstream keys;
  keys.precision(9);
  for (size_t k = 0; k < swatches.size(); k++)
    keys << (k ? ", " : "") << "[" << k << R"(, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)"
         << swatches[k].x << ", " << swatches[k].y << ", 6]}]";
  std::string scene = demo;
  const size_t plugins = scene.find("\"plugins\": [");
  ASSERT_NE(plugins, std::string::npos);
  // A horizontal field of view of 4 degrees.
  scene.insert(plugins + 12, R"({"type": "RenderView", "name": "swatchView", "params": {"fov": 0.0698131701, "transform": {"keys": [)" +
                                 keys.str() + "]}}},\n");
  TempFolder dir;
  const std::string path = dir.write("centres.json", scene);
  const RunResult r = runRender(textest::demoPlugins() + "-q -frames 0-" + std::to_string(swatches.size() - 1) + " -o " +
                                dir.file("centre.exr") + " " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (size_t k = 0; k < swatches.size(); k++) {
    const Swatch& s = swatches[k];
    SCOPED_TRACE(s.texture);
    char name[32];
    std::snprintf(name, sizeof name, "centre%04d.exr", int(k));
    const Image image = readImage(dir.file(name));
    ASSERT_EQ(image.width, 3);
    // The same texture through texprobe on the unit box: uvw = the point.
    const std::vector<double> probe = textest::probeDemoTexture(demo, s.texture, "0.5 0.5 0");
    ASSERT_EQ(probe.size(), 4u);
    const float* p = image.pixel(1, 1);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], probe[c], 1e-4) << "channel " << c;
  }
}

}  // namespace
