// The base of the primitives a geometry library hands to the ray server: the
// primitive protocol with its defaults. Questions about a hit (set-up, shade
// data, shade instance, registration, extra data) go to the primitive's owner
// (the generator or parent primitive that answers for its hits). Box is
// StaticBox or MovingBox: the kind of bounds the primitive answers.
#pragma once
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRaycaster.h"

namespace TUtils {

template <class Box>
class DynamicPrimitive : public GenericPrimitive {
public:
  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int64_t expand(void*, int index, Raycaster* raycaster) override { return expandChildren(raycaster, index); }
  int64_t collapse(void*, int index, Raycaster* raycaster) override {
    if (raycaster) raycaster->primitiveCollapsing(index, this);
    return collapseChildren(raycaster, index);
  }
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override {
    return owner ? owner->setupHits(values, rays, indices, count) : 0;
  }
  int setupHit(const RayRecord& hit, IntersectionData& info) override { return owner ? owner->setupHit(hit, info) : 0; }
  TeskShadeData* getShadeData(const RayRecord& hit) override { return owner ? owner->getShadeData(hit) : nullptr; }
  TeskShadeInstance* getShadeInstance(const RayRecord& hit) override {
    return owner ? owner->getShadeInstance(hit) : nullptr;
  }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord& hit) override {
    return owner ? owner->getShadeDataBase(hit) : nullptr;
  }
  TeskVolume* getVolume(const RayRecord& hit) override { return owner ? owner->getVolume(hit) : nullptr; }
  void* getRegistration(const RayRecord& hit) override { return owner ? owner->getRegistration(hit) : nullptr; }
  void* getExtraData(const RayRecord& hit, int which) override {
    return owner ? owner->getExtraData(hit, which) : nullptr;
  }
  Vector getGNormal(const RayRecord&) const override { return Vector(0, 0, 0); }
  int intersect(RayRecord&) override { return 0; }
  int getType() const override { return 0; }

  void getBBox(Box& box) const override = 0;
  int isSplittable() override = 0;
  void split(int dim, float position, Box& left, Box& right) override = 0;
};

// The expansionLink target of an on-demand primitive: the dynamic memory
// manager's expand and collapse run the primitive's own expand and collapse
// with the calling thread's index.
class PrimitiveExpansionLink : public PrimitiveExpander {
public:
  explicit PrimitiveExpansionLink(GenericPrimitive* primitive) : primitive(primitive) {}
  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return primitive->expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return primitive->collapse(nullptr, threadIndex, raycaster);
  }
  GenericPrimitive* primitive;
};

// The base of primitives that the creator keeps in a PrimitiveList.
template <class Box>
class BunchPrimitive : public DynamicPrimitive<Box> {};

}  // namespace TUtils
