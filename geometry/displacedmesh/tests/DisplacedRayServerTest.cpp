// Displaced triangles registered with the default ray server as on-demand
// primitives, expanded and collapsed by its dynamic raycasters and memory
// manager: a closed displaced sphere against the analytic sphere, the memory
// books, a tight budget and eight threads at once (also through the core's
// EmbreeRayServer, whose raycaster keeps the cells' corners beside its own
// entries, with shadow rays ending just short of and just past each nearest
// hit), and moving triangles at the ray time.
#include "geometry/displacedmesh/MovingDisplacedTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "framework/PrimitivePools.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/RecordingRaycaster.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// The octahedron with corners on the unit sphere, its faces displaced along
// the (interpolated, radial) normal onto the sphere of radius `radius`: at
// face point P the normal is P itself, so h = radius / |P| - 1.
struct SphereDisplacement : StaticDisplacementFunc, MovingDisplacementFunc {
  static constexpr int faceCount = 8;
  Vector corner[faceCount][3];
  float radius = 1, edgeLength = 0.05f;
  float growth = 0;  // the radius grows by this over the frame (moving form)

  SphereDisplacement() {
    for (int f = 0; f < faceCount; f++) {
      const float sx = f & 1 ? -1.0f : 1.0f, sy = f & 2 ? -1.0f : 1.0f, sz = f & 4 ? -1.0f : 1.0f;
      corner[f][0] = Vector(sx, 0, 0);
      corner[f][1] = Vector(0, sy, 0);
      corner[f][2] = Vector(0, 0, sz);
      // Outward winding.
      if (sx * sy * sz < 0) std::swap(corner[f][1], corner[f][2]);
    }
  }
  float heightAt(int face, float u, float v, float time) const {
    const Vector P = corner[face][0] * (1 - u - v) + corner[face][1] * u + corner[face][2] * v;
    return (radius + growth * time) / P.length() - 1;
  }
  Vector getDisplacement(int, int face, float u, float v) override { return Vector(0, 0, heightAt(face, u, v, 0)); }
  Vector getNormal(int, int face, float u, float v) override {
    return corner[face][0] * (1 - u - v) + corner[face][1] * u + corner[face][2] * v;
  }
  float getWaterLevel() override { return -1e30f; }
  float getEdgeLevel(const Vector& p0, const Vector& p1) override {
    return std::max(1.0f, (p1 - p0).length() / edgeLength);
  }
  int isAborted(int, int, int) override { return 0; }
  void forwardToProgressA(const char*, int, int) override {}
  void forwardToProgressB(int, int, int) override {}
  int getFlagA() override { return 1; }
  Vector getMinBound() override { return Vector(0, 0, radius - 1); }
  Vector getMaxBound() override { return Vector(0, 0, (radius + growth) * std::sqrt(3.0f) - 1); }
  int getFlagB() override { return 1; }
  Vector getDisplacement(int, int face, float u, float v, int, float time) override {
    return Vector(0, 0, heightAt(face, u, v, time));
  }
  Vector getNormal(int, int face, float u, float v, float) override { return getNormal(0, face, u, v); }
};

struct DisplacedSphere {
  SphereDisplacement disp;
  GeometryGenerator mesh;  // stands for the mesh primitive
  std::unique_ptr<TeskRaycast::RayServerBase> owned;
  TeskRaycast::RayServerBase& server;
  std::unique_ptr<StaticDisplacedTriangle[]> faces{new StaticDisplacedTriangle[SphereDisplacement::faceCount]};

  // On the default server, or (embree) the core's EmbreeRayServer.
  explicit DisplacedSphere(float edgeLength, bool embree = false)
      : owned(embree ? std::unique_ptr<TeskRaycast::RayServerBase>(std::make_unique<EmbreeRayServer>(1))
                     : std::make_unique<TeskRaycast::DefaultRayServer>()),
        server(*owned) {
    disp.edgeLength = edgeLength;
    const int first = server.reserveIds(SphereDisplacement::faceCount);
    for (int f = 0; f < SphereDisplacement::faceCount; f++) {
      faces[f].init(&disp, disp.corner[f], disp.corner[f], f, &mesh, first + f);
      server.addStaticDynamicPrimitive(&faces[f], &mesh, first + f);
    }
  }
  ~DisplacedSphere() { server.clear(); }
};

// Ray i from outside towards a point near the centre.
RayRecord sphereRay(int i) {
  std::mt19937 rng(uint32_t(i) * 2654435761u + 1);
  std::normal_distribution<double> g;
  double d[3] = {g(rng), g(rng), g(rng)};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double o[3] = {3 * d[0] / len, 3 * d[1] / len, 3 * d[2] / len};
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  const Vector dir(float(jitter(rng) - o[0]), float(jitter(rng) - o[1]), float(jitter(rng) - o[2]));
  RayRecord ray;
  ray.setRay(o, normalize(dir), 0.0, 1e30);
  return ray;
}

// Distance from the ray's origin to the analytic sphere of radius r.
double sphereDistance(const RayRecord& ray, double r) {
  double b = 0, c = -r * r;
  for (int a = 0; a < 3; a++) b += ray.origin[a] * ray.direction[a], c += ray.origin[a] * ray.origin[a];
  return -b - std::sqrt(b * b - c);
}

TEST(DisplacedRayServer, AClosedDisplacedSphereHoldsItsRays) {
  DisplacedSphere sphere(0.02f);
  DynamicMemoryManager manager;
  ASSERT_EQ(sphere.server.build(1, &manager, nullptr, nullptr), 1);
  constexpr int rays = 100000;
  int leaks = 0;
  double worst = 0;
  for (int i = 0; i < rays; i++) {
    const RayRecord ray = sphereRay(i);
    const RayHit hit = nearestHit(sphere.server, ray);
    if (hit.distance < 0) {
      leaks++;
      continue;
    }
    worst = std::max(worst, std::fabs(hit.distance - sphereDistance(ray, 1)));
  }
  // Cells of about 1/64 of a face edge: chords sag by at most (√2/64)²/8.
  EXPECT_LT(worst, 2e-3);
  std::printf("displaced sphere: %d of %d rays through, worst distance error %.2e\n", leaks, rays, worst);
  EXPECT_EQ(leaks, 0);
  EXPECT_EQ(manager.getCollapses(), 0);
  EXPECT_GT(manager.getExpandedBytes(), 0);
  sphere.server.clear();
  EXPECT_EQ(manager.getBytesLeft(), 0);
}

// The books: what an expansion answers its collapse answers back, every
// round the same; a face collapsed with an expanded piece collapses it first.
TEST(DisplacedRayServer, ExpansionAndCollapseAnswersBalance) {
  SphereDisplacement disp;
  disp.edgeLength = 0.03f;
  GeometryGenerator mesh;
  StaticDisplacedTriangle face;
  face.init(&disp, disp.corner[0], disp.corner[0], 0, &mesh, 1);
  FixedBlockPool& cellPool = primitivePool(poolStaticGridTriangle);
  const int pagesBefore = cellPool.getPageCount();
  RecordingRaycaster target;
  const int expanded = face.expand(nullptr, 0, &target);
  ASSERT_GT(expanded, 0);
  StaticDisplacedSubTriangle* piece = face.firstSubTriangle();
  ASSERT_NE(piece, nullptr);
  const int pieceBytes = piece->expand(nullptr, 0, &target);
  EXPECT_EQ(piece->collapse(nullptr, 0, &target), pieceBytes);
  EXPECT_EQ(piece->expand(nullptr, 0, &target), pieceBytes);
  const size_t forgottenBefore = target.forgotten.size();
  EXPECT_EQ(face.collapse(nullptr, 0, &target), expanded);
  // The expanded piece's cells went back before the piece itself.
  EXPECT_GT(target.forgotten.size(), forgottenBefore + size_t(piece ? 1 : 0));
  EXPECT_EQ(face.expand(nullptr, 0, &target), expanded);
  EXPECT_EQ(face.collapse(nullptr, 0, &target), expanded);
  // The cells' pages went back to the heap with the last cell.
  EXPECT_EQ(cellPool.getPageCount(), pagesBefore);
}

TEST(DisplacedRayServer, ATightBudgetCollapsesAndKeepsEveryHit) {
  constexpr int rays = 32, threads = 8;
  std::vector<double> unbudgeted(rays);
  {
    DisplacedSphere sphere(0.1f);
    DynamicMemoryManager manager;
    ASSERT_EQ(sphere.server.build(1, &manager, nullptr, nullptr), 1);
    for (int i = 0; i < rays; i++) unbudgeted[size_t(i)] = nearestHit(sphere.server, sphereRay(i)).distance;
    sphere.server.clear();
  }
  DynamicMemoryPolicy tight;
  tight.maxBytes = 1;
  // The core's server: every ray's pieces come back as new cells (often at
  // the addresses of the collapsed ones) that its frame scenes and groups
  // must tell from the old ones' corners.
  struct Case {
    const char* name;
    int threads;
    bool embree;
  } cases[] = {{"one thread", 1, false},
               {"eight threads", threads, false},
               {"EmbreeRayServer, one thread", 1, true},
               {"EmbreeRayServer, eight threads", threads, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplacedSphere sphere(0.1f, c.embree);
    DynamicMemoryManager manager(tight);
    ASSERT_EQ(sphere.server.build(c.threads, &manager, nullptr, nullptr), 1);
    std::vector<double> got(rays);
    // On one thread, after each ray's quiet point the pieces (the deepest
    // and newest expansions) have gone and one face stays.
    auto expandedPieces = [&] {
      int pieces = 0;
      for (int f = 0; f < SphereDisplacement::faceCount; f++)
        for (auto* s = sphere.faces[f].firstSubTriangle(); s; s = s->nextPiece) pieces += manager.isExpanded(s);
      return pieces;
    };
    // Each ray also as two shadow rays: one ending just short of its nearest
    // hit sees nothing (the sphere is closed and the ray starts outside), one
    // ending just past it is blocked.
    std::vector<int> shortBlocked(rays), longBlocked(rays);
    auto shadow = [&](int i, double end, int t) {
      RayRecord ray = sphereRay(i);
      ray.maxDistance = end;
      return sphere.server.anyHit(ray, t);
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < c.threads; t++)
      workers.emplace_back([&, t] {
        for (int i = t; i < rays; i += c.threads) {
          got[size_t(i)] = nearestHit(sphere.server, sphereRay(i), t).distance;
          if (c.threads == 1) {
            EXPECT_EQ(expandedPieces(), 0) << i;
            EXPECT_EQ(manager.getExpandedCount(), 1) << i;
          }
          const double d = unbudgeted[size_t(i)];
          shortBlocked[size_t(i)] = shadow(i, d * (1 - 1e-3), t);
          longBlocked[size_t(i)] = shadow(i, d * (1 + 1e-3), t);
        }
      });
    for (std::thread& w : workers) w.join();
    for (int i = 0; i < rays; i++) {
      EXPECT_EQ(got[size_t(i)], unbudgeted[size_t(i)]) << i;
      EXPECT_EQ(shortBlocked[size_t(i)], 0) << i;
      EXPECT_GT(longBlocked[size_t(i)], 0) << i;
    }
    EXPECT_GT(manager.getCollapses(), 0);
    sphere.server.clear();
    EXPECT_EQ(manager.getBytesLeft(), 0);
  }
}

TEST(DisplacedRayServer, MovingTrianglesAreHitAtTheRayTime) {
  SphereDisplacement disp;
  disp.growth = 0.5f;
  GeometryGenerator mesh;
  TeskRaycast::DefaultRayServer server;
  std::vector<MovingDisplacedTriangle> faces(SphereDisplacement::faceCount);
  const int first = server.reserveIds(SphereDisplacement::faceCount);
  for (int f = 0; f < SphereDisplacement::faceCount; f++) {
    const float levels[3] = {16, 16, 16};
    faces[size_t(f)].init(&disp, levels, disp.corner[f], disp.corner[f], disp.corner[f], disp.corner[f], 0, 1, 0, f,
                          &mesh, first + f);
    server.addMovingDynamicPrimitive(&faces[size_t(f)], &mesh, first + f);
  }
  DynamicMemoryManager manager;
  ASSERT_EQ(server.build(1, &manager, nullptr, nullptr), 1);
  struct Case {
    float time;
  } cases[] = {{0}, {0.3f}, {0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    double worst = 0;
    for (int i = 0; i < 200; i++) {
      RayRecord ray = sphereRay(i);
      ray.time = c.time;
      const RayHit hit = nearestHit(server, ray);
      ASSERT_GE(hit.distance, 0) << i;
      worst = std::max(worst, std::fabs(hit.distance - sphereDistance(ray, 1 + 0.5 * c.time)));
    }
    // The velocities are linear in time while the sphere is not: the
    // displaced radius at time t of a chord's point lerps its ends.
    EXPECT_LT(worst, 1e-2);
  }
  server.clear();
  EXPECT_EQ(manager.getBytesLeft(), 0);
}

}  // namespace
