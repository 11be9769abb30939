// A ray server that only records the triangles geometry gives it (owner,
// id, corners, times) and its on-demand primitives, and hands out ids from
// 1, for tests and benchmarks that look at what a keyframe emits. One
// thread; traces nothing.
#pragma once
#include "platform/core/TeskRayServer.h"

#include <algorithm>
#include <vector>

namespace TUtils::Testing {

struct RecordedTriangle {
  GeometryGenerator* owner;
  int id;
  float start[9], end[9];
  float t0 = 0, t1 = 0;
  bool moving = false;
};

// Keeps every triangle; hands out ids from 1.
class RecordingServer : public RayServerInterface {
public:
  int addStaticTriangle(GeometryGenerator* owner, int id, const float v[9]) override {
    RecordedTriangle t{owner, id, {}, {}};
    std::copy(v, v + 9, t.start);
    triangles.push_back(t);
    return 1;
  }
  int addMovingTriangle(GeometryGenerator* owner, int id, const float v0[9], const float v1[9], float time0,
                        float time1) override {
    RecordedTriangle t{owner, id, {}, {}, time0, time1, true};
    std::copy(v0, v0 + 9, t.start);
    std::copy(v1, v1 + 9, t.end);
    triangles.push_back(t);
    return 1;
  }
  int addPrimitive(GenericPrimitive*, GeometryGenerator*, int) override { return 0; }
  int addStaticDynamicPrimitive(GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    return addDynamic(p, owner, id, false);
  }
  int addMovingDynamicPrimitive(GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    return addDynamic(p, owner, id, true);
  }
  int build(int, DynamicMemoryManager*, ProgressCallback*, ThreadManager*) override { return 1; }
  StaticBox* getBBox(StaticBox* out) override { return out; }
  void freeMem() override {}
  void clear() override {}
  int intersect(RayRecord&, int, IntersectCallback*, double) override { return 0; }
  int64_t getPrimitiveCount(int) override { return int64_t(triangles.size()); }
  uint64_t getRaysTraced() override { return 0; }
  int newId() override { return nextId++; }
  int newIds(int count) override {
    const int first = nextId;
    nextId += count;
    return first;
  }

  std::vector<RecordedTriangle> triangles;
  // The on-demand primitives, and whether each came with a moving box.
  std::vector<GenericPrimitive*> dynamicPrimitives;
  std::vector<bool> dynamicMoving;
  int nextId = 1;

private:
  int addDynamic(GenericPrimitive* p, GeometryGenerator* owner, int id, bool moving) {
    if (!p) return 0;
    p->owner = owner;
    p->id = id;
    dynamicPrimitives.push_back(p);
    dynamicMoving.push_back(moving);
    return 1;
  }
};

}  // namespace TUtils::Testing
