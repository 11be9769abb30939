// What the on-demand primitives of the static and the moving dynamic mesh
// share: the tree primitive that replaces them when the ray server expands
// them, the hit questions passed on to that tree primitive (the raycaster
// makes the top primitive the tree's owner), and the expand and collapse
// steps around the owner's tree. The derived class says where the tree comes
// from.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "platform/core/TeskRayServer.h"

#include <cstdint>

namespace TUtils {

template <class Box, class TreePrimitive>
class DMeshTopPrimitive : public DynamicPrimitive<Box> {
public:
  DMeshTopPrimitive() { this->expansionLink = &link; }
  DMeshTopPrimitive(const DMeshTopPrimitive&) = delete;
  DMeshTopPrimitive& operator=(const DMeshTopPrimitive&) = delete;

  int isDynamic() override { return 1; }
  int setupHit(const RayRecord& hit, IntersectionData& info) override {
    return hit.hit.primitive == &tree ? tree.setupHit(hit, info) : 0;
  }
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override {
    return tree.setupHits(values, rays, indices, count);
  }
  TeskShadeData* getShadeData(const RayRecord& hit) override {
    return hit.hit.primitive == &tree ? tree.getShadeData(hit) : nullptr;
  }
  TeskShadeInstance* getShadeInstance(const RayRecord& hit) override {
    return hit.hit.primitive == &tree ? tree.getShadeInstance(hit) : nullptr;
  }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord& hit) override {
    return hit.hit.primitive == &tree ? tree.getShadeDataBase(hit) : nullptr;
  }
  void* getRegistration(const RayRecord&) override { return nullptr; }
  void* getExtraData(const RayRecord&, int) override { return nullptr; }
  void getBBox(Box& box) const override { tree.getBBox(box); }
  int isSplittable() override { return 0; }
  void split(int dim, float position, Box& left, Box& right) override { tree.split(dim, position, left, right); }

  // Acquires the owner's tree and inserts the tree primitive, which keeps its
  // first identifier across expansions.
  int64_t expandChildren(Raycaster* raycaster, int index) override {
    if (!hasOwnerTree()) return 0;
    const int64_t bytes = acquireOwnerTree();
    if (treeId == -1 && raycaster) treeId = raycaster->newId();
    if (raycaster) raycaster->registerPrimitive(index, &tree, this, treeId);
    return int(bytes);
  }
  int64_t collapseChildren(Raycaster* raycaster, int index) override {
    if (!hasOwnerTree()) return 0;
    const int64_t bytes = releaseOwnerTree();
    if (raycaster) raycaster->unregisterPrimitive(index, &tree);
    return int(bytes);
  }

  TreePrimitive tree;
  int treeId = -1;
  PrimitiveExpansionLink link{this};

protected:
  virtual bool hasOwnerTree() = 0;
  virtual int64_t acquireOwnerTree() = 0;
  virtual int64_t releaseOwnerTree() = 0;
};

}  // namespace TUtils
