// A raycaster that expands whatever it is handed all the way down to the
// displaced grids' cells and keeps their corners (three per cell, at time
// 0); collapseAll collapses everything it expanded, last first. For tests
// and benches driving displaced primitives by hand. One thread.
#pragma once
#include "geometry/displacedmesh/StaticGrid.h"
#include "platform/core/TeskRaycaster.h"

#include <vector>

namespace TUtils {

struct CellCollector final : Raycaster {
  std::vector<Vector> corners;
  std::vector<GenericPrimitive*> expanded;
  int nextId = 1;

  // Expands p (a primitive the caller holds) through this raycaster.
  void expandAll(GenericPrimitive* p, int thread = 0) {
    expanded.push_back(p);
    p->expand(nullptr, thread, this);
  }
  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int thread, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    p->owner = owner;
    p->id = id;
    if (p->getType() == StaticGridMotion::cellType) {
      Vector c[3];
      static_cast<StaticGridTriangle*>(p)->corners(0, c);
      corners.insert(corners.end(), {c[0], c[1], c[2]});
      return;
    }
    expandAll(p, thread);
  }
  void forgetPrimitive(int, GenericPrimitive*) override {}
  int newId() override { return newIds(1); }
  int newIds(int count) override {
    nextId += count;
    return nextId - count;
  }
  void collapseAll() {
    for (auto it = expanded.rbegin(); it != expanded.rend(); ++it) (*it)->collapse(nullptr, 0, this);
    expanded.clear();
  }
};

}  // namespace TUtils
