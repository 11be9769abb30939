// A raycaster that keeps what on-demand primitives insert and forget while
// they expand and collapse, handing out identifiers from `nextId`: for tests
// of a primitive's children without a ray server. Not locked.
#pragma once
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRaycaster.h"

#include <algorithm>
#include <vector>

namespace TUtils {

struct RecordingRaycaster : DynamicRaycasterBase {
  int nextId = 1;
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
    const int first = nextId;
    nextId += count;
    return first;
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

}  // namespace TUtils
