// A dynamic raycaster for driving on-demand primitives by hand in tests: it
// hands out identifiers from `nextId`, counts the ids reserved and the calls
// that reserved them, and records what is inserted and taken out (inserting
// sets owner and id, as the real raycasters do); testAll runs every inserted
// primitive's own test of a ray, as a brute-force answer. One thread.
#pragma once
#include "platform/core/TeskRaycaster.h"
#include "platform/core/TeskRayServer.h"

#include <algorithm>
#include <vector>

namespace TUtils {

struct RecordingRaycaster : DynamicRaycasterBase {
  int nextId = 100;
  int reserved = 0;      // ids handed out
  int reserveCalls = 0;  // calls that handed them out
  std::vector<GenericPrimitive*> inserted, forgotten;
  std::vector<int> insertedIds;

  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    p->owner = owner;
    p->id = id;
    inserted.push_back(p);
    insertedIds.push_back(id);
  }
  void forgetPrimitive(int, GenericPrimitive* p) override { forgotten.push_back(p); }
  int newId() override { return newIds(1); }
  int newIds(int count) override {
    reserved += count;
    reserveCalls++;
    const int first = nextId;
    nextId += count;
    return first;
  }
  // Every inserted primitive's own test of the ray over its whole interval,
  // the nearest hit kept in ray.hit: whether any hit (a brute-force answer).
  bool testAll(RayRecord& ray) const {
    bool hit = false;
    for (GenericPrimitive* p : inserted) {
      ray.testStart = ray.minDistance;
      ray.testEnd = std::min(ray.maxDistance, ray.hit.distance);
      hit |= p->intersect(ray) != 0;
    }
    return hit;
  }
  // Inserted and not forgotten since.
  bool holds(GenericPrimitive* p) const {
    return std::count(inserted.begin(), inserted.end(), p) > std::count(forgotten.begin(), forgotten.end(), p);
  }
  void clear() {
    inserted.clear();
    forgotten.clear();
    insertedIds.clear();
  }
};

// The nearest hit of the ray in the server on that thread (distance -1 for
// none), as the callback saw it.
inline RayHit nearestHit(RayServerInterface& server, RayRecord ray, int thread = 0) {
  struct Nearest : IntersectCallback {
    RayHit seen{};
    int hit(RayRecord& r, int result, int) override {
      seen = r.hit;
      if (!result) seen.distance = -1;
      return 0;
    }
  } nearest;
  nearest.seen.distance = -1;
  server.intersect(ray, thread, &nearest, 0.0);
  return nearest.seen;
}

}  // namespace TUtils
