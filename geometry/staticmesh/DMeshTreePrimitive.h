// What the tree primitives of the static and the moving dynamic mesh share:
// the answers that only name the dynamic mesh (its shade data and shade
// instance) and the per-ray hit set-up loop. The derived class intersects
// its own tree and fills one hit. Owner is the dynamic mesh; its
// shadeData and shadeInstance are read when a hit is shaded.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

template <class Box, class Owner>
class DMeshTreePrimitive : public DynamicPrimitive<Box> {
public:
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override {
    int filled = 0;
    for (int i = 0; i < count; i++) filled += this->setupHit(rays[indices[i]], values[indices[i]]);
    return filled;
  }
  TeskShadeData* getShadeData(const RayRecord&) override {
    return owner && owner->shadeData ? static_cast<TeskShadeData*>(owner->shadeData) : nullptr;
  }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return owner ? &owner->shadeInstance : nullptr; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override {
    return owner && owner->shadeData ? static_cast<DefaultTeskShadeData*>(owner->shadeData) : nullptr;
  }
  void* getRegistration(const RayRecord&) override { return nullptr; }
  void* getExtraData(const RayRecord&, int) override { return nullptr; }
  int isSplittable() override { return 0; }

  // The dynamic mesh (not the base's owner link, which the raycaster sets to
  // the top primitive).
  Owner* owner = nullptr;
};

}  // namespace TUtils
