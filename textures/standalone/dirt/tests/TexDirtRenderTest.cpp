// TexDirt through tesk-render: a light surface whose colour is the dirt
// texture shows the unoccluded fraction itself. Beside a wall 100 long and
// 100 high, a floor point at distance x sees the view factor
// 1 - (1 - x / sqrt(x^2 + h^2)) / 2 of the sky (cosine-weighted, no fall-off,
// radius beyond the scene); the bunny on a plane darkens the plane toward
// it; 1 and 8 threads give one image.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/WallViewFactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";

TEST(TexDirtRender, FloorBesideAWallSeesTheViewFactor) {
  TempFolder dir;
  const int width = 48, height = 16;
  const Vector eye(1.05f, 3, 0), target(1.05f, 0, 0), up(0, 0, -1);
  const float fov = 40;
  const std::string scene = dir.write("wall.json", R"({"render": {"width": 48, "height": 16, "samples": 1,
      "jitter": false, "output": ")" + dir.file("wall.exr") + R"(",
      "camera": {"position": [1.05, 3, 0], "target": [1.05, 0, 0], "up": [0, 0, -1], "fov": 40}},
    "plugins": [
      {"type": "TexDirt", "name": "dirt", "params": {"subdivs": 32, "radius": 10000}},
      {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@dirt"}},
      {"type": "GeomStaticMesh", "name": "floorMesh", "params": {
        "vertices": [[0, 0, -3], [6, 0, -3], [6, 0, 3], [0, 0, 3]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "GeomStaticMesh", "name": "wallMesh", "params": {
        "vertices": [[0, 0, -50], [0, 100, -50], [0, 100, 50], [0, 0, 50]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "floor", "params": {"geometry": "@floorMesh", "material": "@glow"}},
      {"type": "Node", "name": "wall", "params": {"geometry": "@wallMesh"}}]})");
  const RunResult r = runRender(plugins + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(dir.file("wall.exr"));
  ASSERT_EQ(image.width, width);
  const PinholeReference view(eye, target, up, fov * 3.14159265f / 180, width, height);
  // Each pixel is one point's 1024 rays. The stand-in core draws their
  // azimuths unstratified, which leaves a point's estimate a spread of about
  // 1.6% (sqrt(0.25 / 1024) of 0.5). A column's sixteen points lie at one
  // distance from the wall (along it, within 0.2 of the middle of a wall 100
  // long): their mean is held to 3% (four spreads), every point to 10%.
  const auto columns = floorColumns(view, eye, width, height / 2, 0.1, 2);
  for (const auto& [px, x] : columns) {
    SCOPED_TRACE(x);
    const double expected = viewFactorBesideWall(x, 100);
    double mean = 0;
    for (int py = 0; py < height; py++) {
      EXPECT_NEAR(image.pixel(px, py)[0], expected, 0.1 * expected) << "row " << py;
      mean += image.pixel(px, py)[0] / height;
    }
    EXPECT_NEAR(mean, expected, 0.03 * expected);
  }
  EXPECT_GT(columns.size(), 30u);
}

// The bunny (blue light) on a plane whose light colour is the dirt, seen
// from above; the same scene on 1 and 8 threads.
std::string bunnyScene(const TempFolder& dir, const std::string& output) {
  return dir.write("bunny.json", R"({"render": {"width": 48, "height": 48, "samples": 1, "jitter": false,
      "output": ")" + output + R"(",
      "camera": {"position": [-0.017, 0.9, 0.0], "target": [-0.017, 0.0334, 0.0], "up": [0, 0, -1], "fov": 30}},
    "plugins": [
      {"type": "TexDirt", "name": "dirt", "params": {"subdivs": 12, "radius": 0.1}},
      {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@dirt"}},
      {"type": "TestBSDFMtl", "name": "blue", "params": {"bsdf": "light", "color": [0, 0, 1]}},
      {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": ")" + bunnyPath() + R"("},
      {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh", "material": "@blue"}},
      {"type": "GeomStaticMesh", "name": "groundMesh", "params": {
        "vertices": [[-2, 0.0334, -2], [2, 0.0334, -2], [2, 0.0334, 2], [-2, 0.0334, 2]],
        "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@glow"}}]})");
}

TEST(TexDirtRender, BunnyDarkensThePlaneTowardItAndThreadsAgree) {
  TempFolder dir;
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(bunnyScene(dir, dir.file("one.exr")), dir.file("one.exr"), dir.file("eight.exr"),
                                  one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // Along the middle row from the left edge to the bunny's silhouette (the
  // first blue pixel), the plane's means over bands of four pixels darken
  // toward the bunny; the far edge is unoccluded.
  const int y = one.height / 2;
  int edge = 0;
  while (edge < one.width && !(one.pixel(edge, y)[2] > 0.9f && one.pixel(edge, y)[0] < 0.1f)) edge++;
  ASSERT_GT(edge, 12);
  ASSERT_LT(edge, one.width);
  EXPECT_NEAR(one.pixel(0, y)[0], 1.0f, 0.02f);
  auto band = [&](int last) {
    float sum = 0;
    for (int x = last - 3; x <= last; x++) sum += one.pixel(x, y)[0];
    return sum / 4;
  };
  float previous = 2;
  for (int last = 3; last < edge; last += 4) {
    SCOPED_TRACE(last);
    const float b = band(last);
    EXPECT_LE(b, previous + 0.01f);
    previous = b;
  }
  EXPECT_LT(band(edge - 1), band(3) - 0.1f) << "darker at the bunny than far from it";
}

}  // namespace
