// The ray-server protocol as both servers of the frame keep it: the default
// server's own cases (RayServerCases.h) on the Embree server (the hit
// sequence with rejection and its counts, listed primitives among triangles,
// the open interval, the step, nested queries), and as a table over both
// servers the skip tag, a second build, queries outside a build, the
// statistics, the box, and what a hit tells of its triangle.
#include "platform/core/RecordingProgress.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/renderer/tests/FrameServerKinds.h"
#include "raycast/rayserver/tests/RayServerCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace TUtils;
using namespace TeskRaycast;

namespace {

// Keeps every hit it is shown; rejects the first `rejections`.
struct KeepingCallback : IntersectCallback {
  int rejections = 0;
  std::vector<RayHit> hits;
  std::vector<int> results, counts;
  int hit(RayRecord& ray, int hitResult, int count) override {
    hits.push_back(ray.hit);
    results.push_back(hitResult);
    counts.push_back(count);
    return hitResult && rejections-- > 0;
  }
};

// The default server's own cases (RayServerCases.h), on the Embree server.
const ServerMaker makeEmbree = serverKinds[1].make;
TEST(RayServerProtocol, RejectedHitsComeNearestFirstWithTheirCounts) {
  rejectedHitsComeNearestFirstWithTheirCounts(makeEmbree);
}
TEST(RayServerProtocol, HitsExactlyAtTheRangeEndsAreNotReported) { hitsAtTheRangeEndsAreNotReported(makeEmbree); }
TEST(RayServerProtocol, StepAndAcceptanceShapeTheSequence) { stepAndAcceptanceShapeTheSequence(makeEmbree); }
TEST(RayServerProtocol, NestedQueriesLeaveTheOuterHitAlone) { nestedQueriesLeaveTheOuterHitAlone(makeEmbree); }

// The skip tag the caller sets passes over that triangle alone.
TEST(RayServerProtocol, TheSkipTagPassesOverOneTriangle) {
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    auto server = kind.make();
    for (int i = 0; i < 3; i++) addQuadTriangle(*server, 10 + i, 3.0f - float(i));
    ASSERT_EQ(server->build(1, nullptr, nullptr, nullptr), 1);
    for (int64_t skip : {0, 10, 11, 12, 13}) {
      RayRecord ray = downRay();
      ray.skipTag = skip;
      EXPECT_EQ(server->intersect(ray, 0, nullptr, 0.0), 1);
      EXPECT_EQ(ray.hit.surfaceTag, skip == 10 ? 11 : 10) << "skip " << skip;
    }
  }
}

// Before a build, after clear and after setRaycastParams there is nothing to
// query: 0 without a callback. A thread index outside the build's count
// answers -1; an empty server calls back once with no hit.
TEST(RayServerProtocol, QueriesOutsideABuildAreToldApartFromMisses) {
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    RecordingCallback callback;
    RayRecord ray = downRay();
    {
      auto server = kind.make();
      addQuadTriangle(*server, 1, 0.0f);
      EXPECT_EQ(server->intersect(ray, 0, &callback, 0.0), 0) << "not built";
      ASSERT_EQ(server->build(2, nullptr, nullptr, nullptr), 1);
      EXPECT_EQ(server->intersect(ray, 2, &callback, 0.0), -1) << "thread index 2 of 2";
      EXPECT_EQ(server->intersect(ray, -1, &callback, 0.0), -1) << "thread index -1";
      server->setRaycastParams(RaycastParams());
      EXPECT_EQ(server->intersect(ray, 0, &callback, 0.0), 0) << "after setRaycastParams";
      server->build(1, nullptr, nullptr, nullptr);
      server->clear();
      EXPECT_EQ(server->intersect(ray, 0, &callback, 0.0), 0) << "after clear";
    }
    EXPECT_TRUE(callback.calls.empty());
    auto empty = kind.make();
    ASSERT_EQ(empty->build(2, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(empty->intersect(ray, 1, &callback, 0.0), 0);
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].result, 0);
    EXPECT_EQ(callback.calls[0].count, 0);
  }
}

// A second build answers as the first; after freeMem new triangles take the
// place of the old ones (the listed primitive stays until clear).
TEST(RayServerProtocol, ASecondBuildAnswersAsTheFirst) {
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    auto server = kind.make();
    addQuadTriangle(*server, 10, 3.0f);
    addQuadTriangle(*server, 20, -3.0f);
    PlanePrimitive plane(-6.0f);
    server->addPrimitive(&plane, nullptr, 30);
    for (int build = 0; build < 2; build++) {
      SCOPED_TRACE("build " + std::to_string(build + 1));
      ASSERT_EQ(server->build(1 + build, nullptr, nullptr, nullptr), 1);
      RecordingCallback callback;
      callback.rejections = 100;
      RayRecord ray = downRay();
      EXPECT_EQ(server->intersect(ray, build, &callback, 0.0), 3);
      ASSERT_EQ(callback.calls.size(), 4u);
      const double distances[3] = {7, 13, 16};
      const int64_t tags[3] = {10, 20, 30};
      for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(callback.calls[size_t(i)].distance, distances[i], 1e-12) << "hit " << i;
        EXPECT_EQ(callback.calls[size_t(i)].tag, tags[i]) << "hit " << i;
      }
    }
    server->freeMem();
    addQuadTriangle(*server, 11, 1.0f);
    ASSERT_EQ(server->build(1, nullptr, nullptr, nullptr), 1);
    RecordingCallback callback;
    callback.rejections = 100;
    RayRecord ray = downRay();
    EXPECT_EQ(server->intersect(ray, 0, &callback, 0.0), 2);
    ASSERT_EQ(callback.calls.size(), 3u);
    EXPECT_EQ(callback.calls[0].tag, 11);
    EXPECT_EQ(callback.calls[1].tag, 30);
  }
}

// The counts are those the last freeMem recorded: 1 static triangles,
// 2 moving ones, 5 listed primitives, 0 and the rest the total.
TEST(RayServerProtocol, PrimitiveCountsAreThoseOfTheLastFreeMem) {
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    auto server = kind.make();
    for (int i = 0; i < 5; i++) addQuadTriangle(*server, 1 + i, float(i));
    server->addMovingTriangle(nullptr, 6, v, v, 0.0f, 1.0f);
    server->addMovingTriangle(nullptr, 7, v, v, 0.5f, 0.5f);
    PlanePrimitive plane(0.0f);
    server->addPrimitive(&plane, nullptr, 9);
    EXPECT_EQ(plane.id, 9);
    server->build(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(server->getPrimitiveCount(1), 0);
    server->freeMem();
    const int64_t expected[7] = {8, 5, 2, 0, 0, 1, 8};
    for (int k = 0; k <= 6; k++) EXPECT_EQ(server->getPrimitiveCount(k), expected[k]) << "kind " << k;
  }
}

// Only the triangles' box: the static ones, and the moving ones at both times.
TEST(RayServerProtocol, TheBoxHoldsEveryTriangle) {
  const float still[9] = {1, 2, 3, 4, -5, 6, 0, 1, 9};
  const float moving0[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float moving1[9] = {0, 0, 20, 1, 0, 20, 0, 1, 20};
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    auto server = kind.make();
    StaticBox box;
    EXPECT_TRUE(server->getBBox(&box)->isEmpty());
    server->addStaticTriangle(nullptr, 1, still);
    server->addMovingTriangle(nullptr, 2, moving0, moving1, 0.0f, 1.0f);
    server->build(1, nullptr, nullptr, nullptr);
    server->getBBox(&box);
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR(box.pmin[a], Vector(0, -5, 0)[a], 0.01) << "axis " << a;
      EXPECT_NEAR(box.pmax[a], Vector(4, 2, 20)[a], 0.01) << "axis " << a;
    }
  }
}

// A hit names the generator that added its triangle and the triangle's
// identifier; its coordinates weigh p0, p1, p2, sum to 1 and give the hit
// point, for static and for moving triangles (at the ray's time).
TEST(RayServerProtocol, AHitTellsItsTriangle) {
  GeometryGenerator first, second;
  const float tilted[9] = {-3, -2, 2, 4, -1, 3, 0, 5, 1};
  const float moving0[9] = {-2, -3, -1, 3, -2, -1, -1, 4, -1};
  const float moving1[9] = {-2, -3, -3, 3, -2, -5, -1, 4, -3};
  struct Seen {
    GeometryGenerator* owner;
    int id;
    const float* at0;
    const float* at1;  // null: static
  } seen[] = {{&first, 41, tilted, nullptr}, {&second, 42, moving0, moving1}};
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    auto server = kind.make();
    server->addStaticTriangle(&first, 41, tilted);
    server->addMovingTriangle(&second, 42, moving0, moving1, 0.0f, 1.0f);
    ASSERT_EQ(server->build(1, nullptr, nullptr, nullptr), 1);
    KeepingCallback callback;
    callback.rejections = 100;
    RayRecord ray = downRay();
    ray.time = 0.25f;
    ASSERT_EQ(server->intersect(ray, 0, &callback, 0.0), 2);
    for (int i = 0; i < 2; i++) {
      SCOPED_TRACE("hit " + std::to_string(i));
      const RayHit& hit = callback.hits[size_t(i)];
      const Seen& s = seen[i];
      ASSERT_NE(hit.primitive, nullptr);
      EXPECT_EQ(hit.primitive->owner, s.owner);
      EXPECT_EQ(hit.primitive->id, s.id);
      EXPECT_EQ(hit.surfaceTag, s.id);
      EXPECT_NEAR(hit.coords[0] + hit.coords[1] + hit.coords[2], 1.0, 1e-6);
      for (float c : hit.coords) {
        EXPECT_GE(c, -1e-6f);
        EXPECT_LE(c, 1 + 1e-6f);
      }
      for (int a = 0; a < 3; a++) {
        double at = 0;
        for (int k = 0; k < 3; k++) {
          const double v0 = s.at0[3 * k + a], v = s.at1 ? v0 + (s.at1[3 * k + a] - v0) * ray.time : v0;
          at += hit.coords[k] * v;
        }
        EXPECT_NEAR(at, ray.origin[a] + hit.distance * ray.direction[a], 1e-5) << "axis " << a;
      }
    }
  }
}

}  // namespace
