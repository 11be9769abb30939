// The on-demand primitive that stands for all particles of one time sample
// (static) or one motion interval (moving) of a particle system rendered as
// spheres, points, multipoints, streaks or multistreaks. The ray server knows
// only its box until a ray reaches it; then (expand) it generates one child
// per particle and copy (ParticleChildGeneration.h), registers them with the
// dynamic raycaster and reports their bytes; collapse unregisters and frees
// them. Ids are reserved once, at the first expansion, and every later
// expansion makes the same children under the same ids.
//
// Hits on the children come here for shading: the shade data, shade instance
// and registration of the setup (lent by the render instance), the particle
// index (child id - first id) / multiCount in faceIndex, the streak position
// in bary.x. The box is computed once, on first request, without allocating.
// No lock of its own: the core never expands or collapses one top primitive
// from two threads at once; the child pools are locked; shading only reads.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/particles/ParticleChild.h"
#include "geometry/particles/ParticleChildGeneration.h"

#include <cstddef>
#include <mutex>

namespace TUtils {

template <class Child>
class ParticleTopPrimitive : public DynamicPrimitive<typename Child::Box>, public PrimitiveExpander {
public:
  using Box = typename Child::Box;
  using Base = DynamicPrimitive<Box>;
  static constexpr bool moving = Child::moving;

  explicit ParticleTopPrimitive(const ParticleTopSetup& setup);
  // Frees children still held (the raycaster must no longer hold them).
  ~ParticleTopPrimitive() override;
  ParticleTopPrimitive(const ParticleTopPrimitive&) = delete;
  ParticleTopPrimitive& operator=(const ParticleTopPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  using Base::collapse;
  using Base::expand;

  int getRecordSize() const override { return int(sizeof(ParticleTopPrimitive)); }
  int isDynamic() override { return 1; }
  void getBBox(Box& box) const override;
  int isSplittable() override { return 0; }
  void split(int dim, float position, Box& left, Box& right) override;
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override { return setup.shadeData; }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return setup.shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return setup.shadeDataBase; }
  void* getRegistration(const RayRecord&) override { return setup.registration; }

  // The expansion link the dynamic memory manager drives.
  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return Base::expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return Base::collapse(nullptr, threadIndex, raycaster);
  }

  // The particle a child of this primitive stands for (-1 for anything else).
  int particleIndex(const GenericPrimitive* child) const;

  const ParticleTopSetup setup;
  int firstId = -1;      // -1 until the first expansion
  int childIdCount = 0;  // ids the last generation used
  int childCount = 0;
  Child* children = nullptr;  // newest first

private:
  int freeChildren();

  mutable std::once_flag boundsOnce;
  mutable Box bounds;
};

using StaticSphereTop = ParticleTopPrimitive<StaticSphere>;
using MovingSphereTop = ParticleTopPrimitive<MovingSphere>;
using StaticDiskTop = ParticleTopPrimitive<StaticDisk>;
using MovingDiskTop = ParticleTopPrimitive<MovingDisk>;
using StaticStreakTop = ParticleTopPrimitive<StaticStreak>;
using MovingStreakTop = ParticleTopPrimitive<MovingStreak>;

extern template class ParticleTopPrimitive<StaticSphere>;
extern template class ParticleTopPrimitive<MovingSphere>;
extern template class ParticleTopPrimitive<StaticDisk>;
extern template class ParticleTopPrimitive<MovingDisk>;
extern template class ParticleTopPrimitive<StaticStreak>;
extern template class ParticleTopPrimitive<MovingStreak>;

}  // namespace TUtils
