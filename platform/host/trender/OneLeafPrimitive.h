// An on-demand primitive of a host render instance that expands into one
// leaf: the leaf (Child, a particle kit child such as a sphere or a streak)
// is made from one end (static) or two ends over [t0, t1] of a motion
// interval (moving) when a ray first reaches the box, added through the
// core's ray server under an identifier reserved once, and taken out again
// at collapse. Hits report the shade data, shade instance and base the
// instance gave. The instance owns the primitive (the ray server owns
// none); the primitive owns its leaf. Header only; expansion and hits come
// from the core's threads (the server serialises expansion), which only
// read the ends.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "framework/MeshHitRecord.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/host/trender/TeskCore.h"

namespace TUtils {

template <class Child, class End>
class OneLeafPrimitive : public DynamicPrimitive<typename Child::Box>, public PrimitiveExpander {
public:
  using Box = typename Child::Box;
  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  using DynamicPrimitive<Box>::expand;
  using DynamicPrimitive<Box>::collapse;

  OneLeafPrimitive(const End& a, const End& b, float t0, float t1, TeskShadeData* data, TeskShadeInstance* shading,
                   DefaultTeskShadeData* base)
      : a(a), b(b), t0(t0), t1(t1), data(data), shading(shading), base(base) {
    this->expansionLink = static_cast<PrimitiveExpander*>(this);
    Child probe;
    init(probe);
    probe.getBBox(bounds);
  }
  ~OneLeafPrimitive() override { delete leaf; }

  int getRecordSize() const override { return int(sizeof(OneLeafPrimitive)); }
  int isDynamic() override { return 1; }
  void getBBox(Box& box) const override { box = bounds; }
  int isSplittable() override { return 0; }
  void split(int dim, float position, Box& left, Box& right) override {
    if constexpr (Child::moving) splitMovingBox(bounds, dim, position, left, right);
    else splitStaticBox(bounds, dim, position, left, right);
  }
  int64_t expandChildren(Raycaster* raycaster, int index) override {
    if (!raycaster) return 0;
    if (leaf) collapseChildren(raycaster, index);
    leaf = new Child;
    init(*leaf);
    if (leafId < 0) leafId = HostRayServer::reserveIds(raycaster, 1);
    HostRayServer::addChild(raycaster, index, leaf, this, leafId);
    return int(sizeof(Child));
  }
  int64_t collapseChildren(Raycaster* raycaster, int index) override {
    if (!leaf) return 0;
    GenericPrimitive* children[1] = {leaf};
    HostRayServer::dropChildren(raycaster, index, this, children, 1);
    delete leaf;
    leaf = nullptr;
    return int(sizeof(Child));
  }
  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<Box>::expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<Box>::collapse(nullptr, threadIndex, raycaster);
  }

  // The hit's first coordinate (a streak's position along it) goes to the
  // barycentric x.
  int setupHit(const RayRecord& hit, IntersectionData& info) override {
    GenericPrimitive* child = hit.hit.primitive;
    if (!child || child != leaf) return 0;
    fillMeshHitBase(hit, info, data, shading, base, nullptr);
    Vector n;
    child->getNormalEx(&n, hit);
    info.normal = n;
    info.gnormal = child->getGNormal(hit);
    info.faceIndex = 0;
    info.bary = Vector(hit.hit.coords[0], 0, 0);
    info.p0 = info.e1 = info.e2 = Vector(0, 0, 0);
    return 1;
  }
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override {
    int filled = 0;
    for (int i = 0; i < count; i++) {
      const int r = indices ? indices[i] : i;
      filled += setupHit(rays[r], values[r]);
    }
    return filled;
  }
  TeskShadeData* getShadeData(const RayRecord&) override { return data; }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return shading; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return base; }
  void* getRegistration(const RayRecord&) override { return nullptr; }

private:
  void init(Child& c) const {
    if constexpr (Child::moving) c.shape.init(a, b, t0, t1);
    else c.shape.init(a);
  }
  End a, b;
  float t0, t1;
  TeskShadeData* data;
  TeskShadeInstance* shading;
  DefaultTeskShadeData* base;
  Box bounds;
  Child* leaf = nullptr;
  int leafId = -1;
};

}  // namespace TUtils
