// The distance map through tesk-render, as the colour of an emitting floor
// under a sphere and a torus of a host scene that the map lists: the floor's
// pixels along a row show the fade of the brute-force distance from their
// hit points to the two meshes, and 1 and 8 render threads give the same
// picture.
#include "host/textures/distance/tests/DistanceTestSupport.h"
#include "platform/testing/PinholeReference.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace distancetest;
using TUtils::Image;
using TUtils::PinholeReference;
using TUtils::RunResult;
using TUtils::TempFolder;
using TUtils::Vector;
using TUtils::editedText;
using TUtils::readImage;
using TUtils::runRender;

namespace {

// Two plugin folders, joined by a semicolon and quoted as one argument. The string ends in a space
// so that further arguments can be appended directly.
const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";

// Writes the scene and returns its path. One sample without jitter gives each pixel a single fixed
// ray, which PinholeReference can repeat. The picture size, camera, fade distance, colours, scales
// and offsets written here are repeated as numbers in the test below and must change together with
// it.
std::string floorScene(const TempFolder& dir, const std::string& output) {
  return dir.write("floor.json", R"({"render": {"width": 48, "height": 36, "samples": 1, "jitter": false,
      "output": ")" + output + R"(",
      "camera": {"position": [0, 6, 0], "target": [0, 0, 0], "up": [0, 0, -1], "fov": 50}},
    "plugins": [
      {"type": "HostTexmap", "name": "dist", "params": {"library": "teskdistancetex2011.so", "class": "TeskDistanceTex",
        "set": ["objects=ball,ring", "distance=1.5", "near_color=1,0.2,0", "inside_color=0,0,1"]}},
      {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@dist"}}],
    "host_nodes": [
      {"name": "floor", "obj": ")" + scenes + R"(quad4.obj", "material": "@glow",
       "transform": {"matrix": [[4, 0, 0], [0, 0, -4], [0, 1, 0]], "offset": [0, 0, 0]}},
      {"name": "ball", "obj": ")" + scenes + R"(sphere.obj",
       "transform": {"matrix": [[0.5, 0, 0], [0, 0.5, 0], [0, 0, 0.5]], "offset": [-0.9, 0.7, -0.3]}},
      {"name": "ring", "obj": ")" + scenes + R"(torus.obj",
       "transform": {"matrix": [[0.6, 0, 0], [0, 0.6, 0], [0, 0, 0.6]], "offset": [0.9, 0.3, -0.3]}}]})");
}

TEST(DistanceTexRender, FloorPixelsShowTheFadeOfTheBruteForceDistance) {
  TempFolder dir;
  const std::string scene = floorScene(dir, dir.file("one.exr"));
  const RunResult one = runRender(plugins + "-threads 1 " + scene);
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  EXPECT_EQ(one.errors, "");
  const Image image = readImage(dir.file("one.exr"));
  ASSERT_EQ(image.width, 48);

  // The same scales and offsets as the nodes ball and ring, so the reference triangles are where
  // the renderer places them.
  std::vector<Triangle> tris = objTriangles(scenes + "sphere.obj", 0.5f, {-0.9, 0.7, -0.3});
  const std::vector<Triangle> ring = objTriangles(scenes + "torus.obj", 0.6f, {0.9, 0.3, -0.3});
  tris.insert(tris.end(), ring.begin(), ring.end());
  const Vector eye(0, 6, 0);
  const PinholeReference view(eye, Vector(0, 0, 0), Vector(0, 0, -1), 50 * 3.14159265f / 180, 48, 36);
  // A row in front of the two objects (z about 1.3), where nothing hides the floor.
  const int row = 30;
  // White is the map's default far colour, and near is the near_color of the scene. The blue
  // inside colour is not expected, since the floor points of this row lie outside both objects.
  const ::Color far(1, 1, 1), near(1, 0.2f, 0);
  int faded = 0;
  for (int px = 0; px < 48; px++) {
    const Vector d = view.direction(px, row);
    // Follows the ray to the plane y = 0. With d.y = -0.8 and d.x = 0.4 from a height of 6, x is 0
    // - 0.4 * 6 / -0.8 = 3.
    const Vec hit = {double(eye.x) - double(d.x) * eye.y / d.y, 0.0, double(eye.z) - double(d.z) * eye.y / d.y};
    // Leaves out pixels that miss the floor or come close to its edge.
    if (std::fabs(hit[0]) > 3.9 || std::fabs(hit[2]) > 3.9) continue;
    SCOPED_TRACE(testing::Message() << "pixel " << px << " at x " << hit[0] << ", z " << hit[2]);
    const double dist = bruteDistance(tris, hit);
    const ::Color want = fade(dist, 1.5, far, near);
    const float* p = image.pixel(px, row);
    EXPECT_NEAR(p[0], want.r, 1e-4);
    EXPECT_NEAR(p[1], want.g, 1e-4);
    EXPECT_NEAR(p[2], want.b, 1e-4);
    faded += dist < 1.5;
  }
  // Makes sure the row really crosses the fade; a row of plain far colour could otherwise pass.
  EXPECT_GT(faded, 10);

  // Renders the same scene file again, with -o directing the picture to another file so that the
  // first one is kept.
  const RunResult eight = runRender(plugins + "-threads 8 -o " + dir.file("eight.exr") + " " + scene);
  ASSERT_EQ(eight.exitCode, 0) << eight.errors;
  const Image other = readImage(dir.file("eight.exr"));
  ASSERT_EQ(other.rgba.size(), image.rgba.size());
  // The floats are compared exactly: the number of threads must not change even the last bit.
  EXPECT_TRUE(other.rgba == image.rgba) << "1 and 8 threads differ";
}

TEST(DistanceTexRender, AnObjectTheSceneLacksIsSaidAndLeftOut) {
  TempFolder dir;
  std::string scene = floorScene(dir, dir.file("bad.exr"));
  // Only the object list is changed, so the one difference from the working scene is a name
  // without a node.
  const std::string text = editedText(scene, {{"objects=ball,ring", "objects=ball,nobody"}});
  ASSERT_FALSE(text.empty());
  const RunResult r = runRender(plugins + dir.write("bad.json", text));
  // The unknown name is a message, not a failure: the picture is still rendered and the exit code
  // stays 0.
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("dist: parameter \"set\": \"nobody\" is no node of the scene; it is left out"),
            std::string::npos)
      << r.errors;
}

}  // namespace
