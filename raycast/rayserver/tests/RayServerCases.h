// The protocol cases every ray server of the frame keeps, each as a function
// of a maker of fresh servers, so that every server's tests run the same
// cases: the hits along a ray, nearest first, with their counts, among
// triangles and listed primitives; the open distance interval; the step and
// an accepted first hit; nested queries and the rays they count.
#pragma once
#include "raycast/rayserver/tests/RayTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace TeskRaycast {

using ServerMaker = std::function<std::unique_ptr<RayServerBase>()>;

// Three surfaces below the ray's origin at z = 3, 2, 1 (distances 7, 8, 9),
// as triangles, listed primitives, or mixed; every hit rejected.
inline void rejectedHitsComeNearestFirstWithTheirCounts(const ServerMaker& make) {
  struct Layout {
    const char* name;
    bool listed[3];  // surface at z = 3, 2, 1 is a listed primitive (else a triangle)
    int results[3];  // expected result code of each hit
  } layouts[] = {
      {"three triangles", {false, false, false}, {1, 1, 1}},
      {"three listed primitives", {true, true, true}, {7, 7, 7}},
      {"triangle between two primitives", {true, false, true}, {7, 1, 7}},
      {"primitive between two triangles", {false, true, false}, {1, 7, 1}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    auto server = make();
    PlanePrimitive planes[3] = {PlanePrimitive(3), PlanePrimitive(2), PlanePrimitive(1)};
    for (int i = 0; i < 3; i++) {
      if (l.listed[i]) server->addPrimitive(&planes[i], nullptr, 10 + i);
      else addQuadTriangle(*server, 10 + i, 3.0f - float(i));
    }
    ASSERT_EQ(server->build(1, nullptr, nullptr, nullptr), 1);
    RecordingCallback callback;
    callback.rejections = 100;
    RayRecord ray = downRay();
    EXPECT_EQ(server->intersect(ray, 0, &callback, 0.0), 3);
    ASSERT_EQ(callback.calls.size(), 4u);
    const int counts[4] = {0, 2, 3, 3};
    for (int i = 0; i < 4; i++) EXPECT_EQ(callback.calls[i].count, counts[i]) << "call " << i;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(callback.calls[i].result, l.results[i]) << "hit " << i;
      EXPECT_NEAR(callback.calls[i].distance, 7.0 + i, 1e-12) << "hit " << i;
      EXPECT_EQ(callback.calls[i].tag, 10 + i) << "hit " << i;
    }
    EXPECT_EQ(callback.calls[3].result, 0);
  }
}

// A face exactly 7 away: the distance must lie strictly inside the range.
inline void hitsAtTheRangeEndsAreNotReported(const ServerMaker& make) {
  struct RangeCase {
    double minDistance, maxDistance;
    int hits;
  } cases[] = {{0.0, 1e30, 1}, {7.0, 1e30, 0}, {0.0, 7.0, 0}, {0.0, 6.5, 0}, {7.5, 1e30, 0}, {6.999, 7.001, 1}};
  auto server = make();
  addQuadTriangle(*server, 3, 3.0f);
  ASSERT_EQ(server->build(1, nullptr, nullptr, nullptr), 1);
  for (const RangeCase& c : cases) {
    RecordingCallback callback;
    RayRecord ray = downRay();
    ray.minDistance = c.minDistance;
    ray.maxDistance = c.maxDistance;
    EXPECT_EQ(server->intersect(ray, 0, &callback, 0.0), c.hits) << c.minDistance << " .. " << c.maxDistance;
    if (c.hits == 0) {
      EXPECT_EQ(ray.hit.primitive, nullptr) << "no hit is left in the record";
    }
  }
}

// Surfaces 0.5 apart: a step of 0.75 after the first rejection skips the
// second; an accepted first hit ends the search; with step 0 only the skip
// tag keeps the rejected triangle from coming again.
inline void stepAndAcceptanceShapeTheSequence(const ServerMaker& make) {
  struct StepCase {
    const char* name;
    int surfaces;
    int rejections;
    double step;
    std::vector<double> distances;
  } cases[] = {
      {"step 0", 3, 100, 0.0, {7.0, 7.5, 8.0}},
      {"step 0.75", 3, 100, 0.75, {7.0, 8.0}},
      {"step 2", 3, 100, 2.0, {7.0}},
      {"first hit accepted", 3, 0, 0.0, {7.0}},
      {"one surface, step 0", 1, 100, 0.0, {7.0}},
  };
  for (const StepCase& s : cases) {
    SCOPED_TRACE(s.name);
    auto server = make();
    for (int i = 0; i < s.surfaces; i++) addQuadTriangle(*server, 10 + i, 3.0f - 0.5f * float(i));
    ASSERT_EQ(server->build(1, nullptr, nullptr, nullptr), 1);
    RecordingCallback callback;
    callback.rejections = s.rejections;
    RayRecord ray = downRay();
    const int n = int(s.distances.size());
    EXPECT_EQ(server->intersect(ray, 0, &callback, s.step), n);
    ASSERT_EQ(callback.calls.size(), s.rejections ? s.distances.size() + 1 : 1u);
    for (int i = 0; i < n; i++) {
      EXPECT_NEAR(callback.calls[size_t(i)].distance, s.distances[size_t(i)], 1e-12) << "hit " << i;
      EXPECT_EQ(callback.calls[size_t(i)].count, i == 0 ? 0 : i + 1) << "hit " << i;
    }
    if (s.rejections) {
      EXPECT_EQ(callback.calls.back().result, 0);
      EXPECT_EQ(callback.calls.back().count, n);
    } else {
      EXPECT_EQ(ray.hit.surfaceTag, 10);
    }
  }
}

// A query from inside the callback runs one depth down on the same thread,
// leaves the outer hit alone, and every ray counts.
inline void nestedQueriesLeaveTheOuterHitAlone(const ServerMaker& make) {
  auto server = make();
  for (int i = 0; i < 3; i++) addQuadTriangle(*server, 10 + i, 3.0f - float(i));
  PlanePrimitive plane(-1.0f);
  server->addPrimitive(&plane, nullptr, 20);
  server->build(2, nullptr, nullptr, nullptr);
  NestedCallback nested;
  nested.server = server.get();
  RayRecord ray = downRay();
  EXPECT_EQ(server->intersect(ray, 1, &nested, 0.0), 1);
  EXPECT_EQ(nested.nestedResult, 3);  // z = 2, 1 and the plane at -1
  EXPECT_EQ(ray.hit.surfaceTag, 10);  // the outer hit is untouched by the nested search
  RayRecord second = downRay();
  server->intersect(second, 0, &nested, 0.0);
  EXPECT_EQ(second.serial, 0u);  // thread 0's first ray
  EXPECT_EQ(server->getRaysTraced(), 4u);
}

}  // namespace TeskRaycast
