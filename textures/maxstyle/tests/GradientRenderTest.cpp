// The gradient swatches of the demo scene scenes/textures.json through
// tesk-render, the camera moved to them: 1 and 8 threads give one image,
// and a ray through a pixel centre at a point of a swatch shows what
// texprobe answers for its texture at that point's uvw.
#include "textures/maxstyle/tests/DemoScene.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

std::string plugins() { return textest::demoPlugins(); }

std::string withRender(const std::string& render) { return textest::withRender(textest::demoScene(), render); }

std::string camera(double x, double y, double z, double fov) {
  std::ostringstream c;
  c.precision(9);
  c << "\"camera\": {\"position\": [" << x << ", " << y << ", " << z << "], \"target\": [" << x << ", " << y
    << ", 0], \"up\": [0, 1, 0], \"fov\": " << fov << "}";
  return c.str();
}

TEST(GradientRender, EightThreadsGiveTheSameImage) {
  TempFolder dir;
  const std::string scene =
      withRender("{\"width\": 96, \"height\": 60, \"samples\": 1, \"jitter\": false, " + camera(3.95, 4.3, 2.2, 45) + "}");
  ASSERT_FALSE(scene.empty());
  const std::string path = dir.write("gradients.json", scene);
  const RunResult one = runRender(plugins() + "-q -threads 1 -o " + dir.file("one.exr") + " " + path);
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  const RunResult eight = runRender(plugins() + "-q -threads 8 -o " + dir.file("eight.exr") + " " + path);
  ASSERT_EQ(eight.exitCode, 0) << eight.errors;
  const Image a = readImage(dir.file("one.exr")), b = readImage(dir.file("eight.exr"));
  ASSERT_EQ(a.width, 96);
  ASSERT_EQ(b.width, 96);
  int differing = 0, lit = 0;
  for (int py = 0; py < a.height; py++)
    for (int px = 0; px < a.width; px++) {
      for (int k = 0; k < 4; k++) differing += a.pixel(px, py)[k] != b.pixel(px, py)[k];
      lit += a.pixel(px, py)[0] + a.pixel(px, py)[1] + a.pixel(px, py)[2] > 0.05f;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 96 * 60 / 4);  // the swatches fill much of the view
}

TEST(GradientRender, SwatchPointsShowTheirTextures) {
  struct Swatch {
    const char* texture;
    double x, y;  // the swatch's lower left corner; it is 0.6 wide
  };
  const Swatch swatches[] = {{"gradientTex", 3.32, 4.0}, {"gradientRadialTex", 3.98, 4.0}};
  const double uvs[][2] = {{0.5, 0.5}, {0.2, 0.1}, {0.7, 0.35}, {0.4, 0.8}, {0.9, 0.95}};
  for (const Swatch& s : swatches) {
    // The texture through texprobe on the unit box, at every point in one
    // run (uvw = the point).
    std::vector<std::string> points;
    for (const auto& uv : uvs) points.push_back(std::to_string(uv[0]) + " " + std::to_string(uv[1]) + " 0");
    const std::vector<std::vector<double>> probes =
        textest::probeDemoTexturePoints(textest::demoScene(), s.texture, points);
    for (size_t i = 0; i < points.size(); i++) {
      const auto& uv = uvs[i];
      SCOPED_TRACE(std::string(s.texture) + " at " + std::to_string(uv[0]) + ", " + std::to_string(uv[1]));
      TempFolder dir;
      // A 3 x 3 image straight at the point: the middle pixel's ray hits it.
      const std::string scene = withRender("{\"width\": 3, \"height\": 3, \"samples\": 1, \"jitter\": false, " +
                                           camera(s.x + 0.6 * uv[0], s.y + 0.6 * uv[1], 6, 1) + "}");
      ASSERT_FALSE(scene.empty());
      const std::string path = dir.write("point.json", scene);
      const RunResult r = runRender(plugins() + "-q -o " + dir.file("point.exr") + " " + path);
      ASSERT_EQ(r.exitCode, 0) << r.errors;
      const Image image = readImage(dir.file("point.exr"));
      ASSERT_EQ(image.width, 3);
      const std::vector<double>& probe = probes[i];
      ASSERT_EQ(probe.size(), 4u);
      const float* p = image.pixel(1, 1);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], probe[k], 1e-4) << "channel " << k;
    }
  }
}

}  // namespace
