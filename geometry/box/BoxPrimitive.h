// The analytic box of a GeomBox node: BoxPrimitive, the leaf the ray server
// tests (an exact slab test in the box's own space), and BoxRootPrimitive,
// the on-demand primitive the instance registers, which owns the leaf, the
// shade data and the shade instance and answers every shading question of
// its hits.
//
// A volumetric box hands a camera ray that starts inside it one hit at
// distance 0 (kind 1), so that the box is shaded with the camera inside; the
// ray going on behind that hit (same trace serial, the context's
// traceSerial) gets the exit face. Which rays were given the kind-1 hit is
// kept in a per-thread stamp table (insideStamps), written only by the
// calling thread's table, so no lock is taken. Set-up runs on the scene
// thread while no ray is traced.
#pragma once
#include "framework/BaseShadeData.h"
#include "framework/DynamicPrimitive.h"
#include "framework/MappedSurface.h"
#include "framework/BaseShadeInstance.h"
#include "textures/framework/PerThreadCache.h"

namespace TUtils {

class BaseInstance;
class TeskRenderer;

// The box's hit kinds, kept in the hit's first coordinate.
enum BoxHitKind { boxEntry = 0, boxInside = 1, boxExit = 2 };

// Base shade data with the box-space mapping (one hundredth of box space).
class BoxShadeData : public BaseShadeData, public MappedSurface {
public:
  explicit BoxShadeData(BaseInstance* owner) : BaseShadeData(owner) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;
  Vector getUVWcoords(const TeskContext& context, int channel) override;
  float getChannelScalar(const TeskContext&, int) override { return 0.0f; }

  TraceTransform mapping;
};

class BoxPrimitive : public DynamicPrimitive<StaticBox> {
public:
  static constexpr int typeCode = 0x04020215;
  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  // toWorld's matrix must be invertible; the instance never builds a box of a
  // singular node.
  void setup(const Transform& toWorld, const StaticBox& localBox, const StaticBox& bounds, int threads,
             int isVolumetric);

  int getRecordSize() const override { return int(sizeof(BoxPrimitive)); }
  int intersect(RayRecord& ray) override;
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  int getType() const override { return typeCode; }
  void getBBox(StaticBox& box) const override { box = bounds; }
  int isSplittable() override { return 0; }
  void split(int dim, float position, StaticBox& left, StaticBox& right) override;

  // The outward normal of the face a box-space point lies on (not normalised).
  Vector faceNormal(const TracePoint& worldPoint) const;

  Transform toWorld, toBox;
  Matrix normalMatrix;
  StaticBox bounds, localBox;
  PerThreadCache<LightStampEntry> insideStamps;
  int isVolumetric = 0;
};

class BoxRootPrimitive : public DynamicPrimitive<StaticBox>, public PrimitiveExpander {
public:
  explicit BoxRootPrimitive(BaseInstance* instance);
  BoxRootPrimitive(const BoxRootPrimitive&) = delete;
  BoxRootPrimitive& operator=(const BoxRootPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  using DynamicPrimitive<StaticBox>::collapse;
  using DynamicPrimitive<StaticBox>::expand;

  void setup(const TraceTransform& toWorld, const StaticBox& local, TeskRenderer* renderer, int isVolumetric);

  int getRecordSize() const override { return int(sizeof(BoxRootPrimitive)); }
  int isDynamic() override { return 1; }
  void getBBox(StaticBox& box) const override { box = bounds; }
  int isSplittable() override { return 0; }
  void split(int dim, float position, StaticBox& left, StaticBox& right) override;
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override { return &shadeData; }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return &shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return &shadeData; }
  void* getRegistration(const RayRecord&) override;

  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<StaticBox>::expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<StaticBox>::collapse(nullptr, threadIndex, raycaster);
  }

  BoxPrimitive box;
  BoxShadeData shadeData;
  BaseShadeInstance<0> shadeInstance;
  BaseInstance* instance;
  StaticBox bounds;
  int boxId = -1;  // reserved at the first expansion
};

}  // namespace TUtils
