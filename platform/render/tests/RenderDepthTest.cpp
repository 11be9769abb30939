// The depth pass of tesk-render beside Embree 3 casting the same camera rays
// at the same triangles: equal except at a few silhouette pixels.
#include "platform/meshio/ObjMesh.h"
#include "platform/render/PinholeCamera.h"
#include "platform/render/tests/RenderTestSupport.h"

#include <embree3/rtcore.h>
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace TUtils;

namespace {

// Renders the bunny's depth once, then rebuilds the same mesh file as an Embree scene and casts
// one ray per pixel, counting pixels where the two disagree.
TEST(RenderDepthTest, BunnyDepthMatchesEmbree) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const int W = 160, H = 120;
  const std::string depthFile = dir.file("depth.exr");
  // The bunny alone, so that every hit is one of its faces; one sample is enough.
  const std::string scene = writeBunnyScene(dir, "bunny.json", W, H, 1, dir.file("image.exr"), true, false);
  RunResult r = runRender("-q -depth " + depthFile + " " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image depth = readImage(depthFile);
  // The pixel loop below indexes the image by W and H, so a wrong size has to stop the test here.
  ASSERT_EQ(depth.width, W);
  ASSERT_EQ(depth.height, H);

  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(readObjMesh(bunnyPath(), mesh, error)) << error;
  RTCDevice device = rtcNewDevice(nullptr);
  ASSERT_NE(device, nullptr);
  RTCScene rtc = rtcNewScene(device);
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                         3 * sizeof(float), mesh.vertices.size()));
  auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                            3 * sizeof(unsigned), size_t(mesh.numFaces())));
  for (size_t i = 0; i < mesh.vertices.size(); i++)
    for (int a = 0; a < 3; a++) vb[3 * i + size_t(a)] = mesh.vertices[i][a];
  // `faces` is a flat list of vertex indices, three to a triangle, so it is copied entry by entry
  // into a buffer sized in triangles.
  for (size_t i = 0; i < mesh.faces.size(); i++) ib[i] = unsigned(mesh.faces[i]);
  // The commit has to follow the filling of both buffers, and the scene's commit has to follow the
  // attaching.
  rtcCommitGeometry(g);
  rtcAttachGeometry(rtc, g);
  // The scene holds its own reference after attaching, so the local one can go.
  rtcReleaseGeometry(g);
  rtcCommitScene(rtc);

  // The camera of writeBunnyScene, through each pixel's centre.
  const float fov = float(40 * 3.14159265358979323846 / 180);
  const PinholeCamera camera(Vector(-0.04f, 0.17f, 0.40f), Vector(-0.02f, 0.09f, 0.0f), Vector(0, 1, 0), fov, W, H);
  int differing = 0, covered = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Vector d = camera.direction(x, y);
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      RTCRayHit rh{};
      rh.ray.org_x = camera.position.x;
      rh.ray.org_y = camera.position.y;
      rh.ray.org_z = camera.position.z;
      rh.ray.dir_x = d.x;
      rh.ray.dir_y = d.y;
      rh.ray.dir_z = d.z;
      rh.ray.tnear = 0;
      rh.ray.tfar = std::numeric_limits<float>::infinity();
      // `rh{}` leaves the mask 0, which would hide all geometry in an Embree built with ray masks.
      rh.ray.mask = 0xFFFFFFFF;
      // Embree leaves this field alone on a miss, so it must start as invalid for the hit test
      // below to work.
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(rtc, &context, &rh);
      const bool theirs = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
      const float* p = depth.pixel(x, y);
      const bool ours = p[3] > 0;
      covered += theirs;
      // A pixel counts once: when only one side hits, or when both hit and the distances differ
      // too much. Embree has written its hit distance into `tfar`; at 0.4 the tolerance is 1e-4 *
      // 1.4 = 0.00014.
      differing += ours != theirs || (ours && std::fabs(p[0] - rh.ray.tfar) > 1e-4f * (1 + rh.ray.tfar));
    }
  rtcReleaseScene(rtc);
  rtcReleaseDevice(device);
  // Two empty images would agree everywhere, so at least 2401 of the 19200 pixels must hit; at
  // most 19 may differ.
  EXPECT_GT(covered, W * H / 8);
  EXPECT_LE(differing, W * H / 1000) << differing << " of " << W * H << " pixels differ";
  std::printf("bunny depth: %d of %d pixels differ from Embree\n", differing, W * H);
}

}  // namespace
