// The depth pass of tesk-render beside Embree 3 casting the same camera rays
// at the same triangles: equal except at a few silhouette pixels, with the
// view from the scene's "camera" block and from a RenderView plug-in. The
// render takes the default ray server: the core's own runs on Embree, which
// would make the yardstick judge itself.
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/PinholeReference.h"

#include "platform/testing/EmbreeScene.h"
#include "platform/testing/TestData.h"

#include <embree3/rtcore.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

using namespace TUtils;

namespace {

// The camera of writeBunnyScene, through each pixel's centre.
const float fov = float(40 * 3.14159265358979323846 / 180);

// The RenderView of that view: columns right, up and backward, the
// position as the offset, the field of view in radians.
std::string renderViewOf(const PinholeReference& c) {
  auto column = [](const Vector& v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
  };
  return R"({"type": "RenderView", "name": "view", "params": {"fov": )" + std::to_string(fov) +
         R"(, "transform": {"matrix": [)" + column(c.right) + ", " + column(c.trueUp) + ", " + column(-c.forward) +
         R"(], "offset": )" + column(c.position) + "}}},";
}

void bunnyDepthMatchesEmbree(bool renderView) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const int W = 160, H = 120;
  const std::string depthFile = dir.file("depth.exr");
  const PinholeReference camera(Vector(-0.04f, 0.17f, 0.40f), Vector(-0.02f, 0.09f, 0.0f), Vector(0, 1, 0), fov, W, H);
  // The bunny alone, so that every hit is one of its faces; one sample is enough.
  std::string scene = writeBunnyScene(dir, "bunny.json", W, H, 1, dir.file("image.exr"), true, false);
  if (renderView) {
    // The same view from a RenderView, the "camera" block pointing elsewhere.
    std::ifstream in(scene);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    s.replace(s.find("\"plugins\": ["), 12, "\"plugins\": [" + renderViewOf(camera));
    const std::string target = "\"target\": [-0.02, 0.09, 0.0]";
    s.replace(s.find(target), target.size(), "\"target\": [5, 0.09, 0.0]");
    scene = dir.write("bunny-view.json", s);
  }
  RunResult r = runRender("-q -rayserver default -depth " + depthFile + " " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image depth = readImage(depthFile);
  ASSERT_EQ(depth.width, W);
  ASSERT_EQ(depth.height, H);

  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(readObjMesh(bunnyPath(), mesh, error)) << error;
  RTCDevice device = rtcNewDevice(nullptr);
  ASSERT_NE(device, nullptr);
  int differing = 0, covered = 0;
  {
    const EmbreeScene rtc(device, mesh.vertices, mesh.faces);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const EmbreeScene::Hit theirs = rtc.nearest(camera.position, camera.direction(x, y));
        const float* p = depth.pixel(x, y);
        const bool ours = p[3] > 0;
        covered += theirs.hit;
        differing += ours != theirs.hit || (ours && std::fabs(p[0] - theirs.distance) > 1e-4f * (1 + theirs.distance));
      }
  }
  rtcReleaseDevice(device);
  EXPECT_GT(covered, W * H / 8);
  EXPECT_LE(differing, W * H / 1000) << differing << " of " << W * H << " pixels differ";
  std::printf("bunny depth: %d of %d pixels differ from Embree\n", differing, W * H);
}

TEST(RenderDepthTest, BunnyDepthMatchesEmbree) { bunnyDepthMatchesEmbree(false); }

TEST(RenderDepthTest, BunnyDepthThroughARenderViewMatchesEmbree) { bunnyDepthMatchesEmbree(true); }

}  // namespace
