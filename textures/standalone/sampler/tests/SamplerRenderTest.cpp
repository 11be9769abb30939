// TexSampler in rendered images (tesk-render, one sample through each
// pixel centre): on a quad its point, normal, viewing direction, uvw and
// uvw tangents at every pixel equal the pinhole camera's ray meeting the
// plane and the mesh's own uvs (whose u and v grow along x and y); under a sliding camera pointCamera follows the camera
// at each ray's time; on the demo scene, made small, 1 and 8 threads give one
// image, the sphere's colour decodes to unit normals that point right where
// red is high, and the floor's grey never exceeds its colour.
#include "platform/testing/PinholeReference.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
const int size = 24;
const Vector eye(0.3f, 0.2f, 4), target(0.1f, -0.1f, 0), up(0, 1, 0);
const float fovDegrees = 40;

// A quad on z = 0 from (-2, -2) to (2, 2), uvw (x + 2, y + 2, 0) / 4, shown
// by the light material as the vector `output` of TexSampler.
std::string quadScene(const std::string& output) {
  return R"({"render": {"width": 24, "height": 24, "samples": 1, "jitter": false, "output": "unused.exr",
      "camera": {"position": [0.3, 0.2, 4], "target": [0.1, -0.1, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "TexSampler", "name": "info", "params": {}},
      {"type": "TexVectorToColor", "name": "shown", "params": {"input": "@info::)" +
         output + R"("}},
      {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@shown"}},
      {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-2, -2, 0], [2, -2, 0], [2, 2, 0], [-2, 2, 0]],
        "faces": [0, 1, 2, 0, 2, 3],
        "map_channels": [[0, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [0, 1, 2, 0, 2, 3]]]}},
      {"type": "Node", "name": "plane", "params": {"geometry": "@quad", "material": "@mtl"}}]})";
}

TEST(TexSamplerRender, QuadOutputsFollowThePinholeCamera) {
  const PinholeReference camera(eye, target, up, fovDegrees * float(M_PI) / 180, size, size);
  ASSERT_TRUE(camera.valid());
  TempFolder dir;
  // A world direction in the camera's space: its right, up and backward axes.
  auto inCamera = [&](const Vector& v) {
    return Vector(dotf(v, camera.right), dotf(v, camera.trueUp), -dotf(v, camera.forward));
  };
  for (const char* output : {"point", "normal", "view_dir", "uvCoord", "tangentUCamera", "tangentVCamera"}) {
    SCOPED_TRACE(output);
    const std::string out = dir.file(std::string(output) + ".exr");
    const RunResult r = runRender(plugins + "-q -o " + out + " " + dir.write("scene.json", quadScene(output)));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image image = readImage(out);
    ASSERT_EQ(image.width, size);
    int worst = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const Vector d = camera.direction(x, y);
        const double t = -double(eye.z) / d.z;
        const Vector p(float(eye.x + t * d.x), float(eye.y + t * d.y), 0);
        ASSERT_LT(std::fabs(p.x), 2) << "the quad fills the view";
        ASSERT_LT(std::fabs(p.y), 2);
        const std::string which = output;
        const Vector expected = which == "point"    ? p
                                : which == "normal" ? Vector(0, 0, 1)
                                : which == "view_dir" ? d
                                : which == "uvCoord" ? Vector((p.x + 2) / 4, (p.y + 2) / 4, 0)
                                : which == "tangentUCamera" ? inCamera(Vector(1, 0, 0))
                                                            : inCamera(Vector(0, 1, 0));
        const float* got = image.pixel(x, y);
        for (int c = 0; c < 3; c++)
          if (std::fabs(got[c] - expected[c]) > 1e-5f && worst++ < 5)
            ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << got[c] << " against "
                          << expected[c];
      }
    EXPECT_EQ(worst, 0);
  }
}

// scenes/samplerinfo.json at 64 x 36, one sample through each pixel centre.
std::string smallDemo(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/samplerinfo.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string from = "\"width\": 320, \"height\": 180, \"samples\": 4, \"output\": \"out/samplerinfo.png\"";
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "\"width\": 64, \"height\": 36, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\"");
  const std::string mesh = "\"obj\": \"sphere.obj\"";
  const size_t m = scene.find(mesh);
  if (m == std::string::npos) return "";
  scene.replace(m, mesh.size(), "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  return dir.write("samplerinfo.json", scene);
}

TEST(TexSamplerRender, DemoSceneOnOneAndEightThreads) {
  TempFolder dir;
  const std::string scene = smallDemo(dir, dir.file("one.exr"));
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, 64);
  EXPECT_EQ(differingValues(one, eight), 0);
  // The sphere (left half): colours decode to unit normals facing the camera.
  int sphere = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < 28; x++) {
      const float* p = one.pixel(x, y);
      const Vector n(2 * p[0] - 1, 2 * p[1] - 1, 2 * p[2] - 1);
      if (p[0] + p[1] + p[2] == 0) continue;  // the black background
      sphere++;
      EXPECT_NEAR(n.length(), 1, 0.02f) << "pixel " << x << ", " << y;
      EXPECT_GT(n.z, -0.3f) << "pixel " << x << ", " << y;
    }
  EXPECT_GT(sphere, 200);
  // Right of the sphere's centre red rises, above it green.
  const int cy = 18, cx = 12;
  EXPECT_GT(one.pixel(cx + 6, cy)[0], one.pixel(cx - 6, cy)[0] + 0.3f);
  EXPECT_GT(one.pixel(cx, cy - 6)[1], one.pixel(cx, cy + 6)[1] + 0.3f);
  // The floor: grey at most 0.8, darker far away (higher in the image).
  const float* nearFloor = one.pixel(50, 34);
  const float* farFloor = one.pixel(50, 14);
  EXPECT_LE(nearFloor[0], 0.8f);
  EXPECT_NEAR(nearFloor[0], nearFloor[2], 1e-6f);
  EXPECT_GT(nearFloor[0], farFloor[0] + 0.1f);
  EXPECT_GT(farFloor[0], 0);
}

// A camera sliding along x over the shutter, parallel to a plane: the
// plane's depth stays, so every sample's pointCamera is that of the still
// camera at the frame time, while its world point moves with the camera.
TEST(TexSamplerRender, PointCameraFollowsAMovingCamera) {
  auto scene = [](const std::string& output, bool moving) {
    const std::string still = R"({"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 4]})";
    const std::string slide = R"({"keys": [[0, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 4]}],
      [1, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.5, 0, 4]}]]})";
    return std::string(R"({"render": {"width": 12, "height": 12, "samples": 4, "jitter": false, "output": "unused.exr"},
      "plugins": [)") +
           (moving ? R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "interval_center": 0.5}},)"
                   : "") +
           R"({"type": "RenderView", "name": "view", "params": {"fov": 0.8, "transform": )" + (moving ? slide : still) +
           R"(}},
        {"type": "TexSampler", "name": "info", "params": {}},
        {"type": "TexVectorToColor", "name": "shown", "params": {"input": "@info::)" +
           output + R"("}},
        {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@shown"}},
        {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-9, -9, 0], [9, -9, 0], [9, 9, 0],
          [-9, 9, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "plane", "params": {"geometry": "@quad", "material": "@mtl"}}]})";
  };
  TempFolder dir;
  auto render = [&](const std::string& output, bool moving) {
    const std::string out = dir.file(output + (moving ? "-moving.exr" : "-still.exr"));
    const RunResult r = runRender(plugins + "-q -o " + out + " " + dir.write("scene.json", scene(output, moving)));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return readImage(out);
  };
  const Image stillCam = render("pointCamera", false), movingCam = render("pointCamera", true);
  const Image stillPoint = render("point", false), movingPoint = render("point", true);
  ASSERT_EQ(stillCam.width, 12);
  ASSERT_EQ(movingCam.width, 12);
  ASSERT_EQ(movingPoint.width, 12);
  float moved = 0;
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++)
      for (int c = 0; c < 3; c++) {
        ASSERT_NEAR(movingCam.pixel(x, y)[c], stillCam.pixel(x, y)[c], 1e-4f) << x << ", " << y << " channel " << c;
        moved = std::max(moved, std::fabs(movingPoint.pixel(x, y)[c] - stillPoint.pixel(x, y)[c]));
      }
  EXPECT_GT(moved, 0.1f) << "the world points move with the camera";
}

}  // namespace
