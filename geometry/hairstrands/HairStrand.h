// One whole hair as an on-demand primitive of the ray server: a box until a
// ray reaches it, then (expand) one HairSegmentLine per pair of consecutive
// vertices, registered with the dynamic raycaster under identifiers reserved
// at the first expansion and reused after every collapse. StaticHairStrand
// and MovingHairStrand share this body over their HairMotion policy.
//
// The vertex arrays belong to the strand's parent (the explicit hair
// primitive, a fur face); the strand owner (a HairGeneratorBase, usually the
// parent) tells the vertex count. `owner` is the parent, which answers hit
// set-up and shading. A strand with fewer than two vertices, or a value that
// is not finite (its box is then empty), makes no segment. Strands come from
// a locked class pool; init is called by the parent before the strand is
// registered, expand and collapse by the core, never at once on one strand.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/hairstrands/HairGeneratorBase.h"
#include "geometry/hairstrands/HairSegmentLine.h"

#include <cstddef>

namespace TUtils {

template <class Motion>
class HairStrand : public DynamicPrimitive<typename Motion::Box>, public PrimitiveExpander {
public:
  using Box = typename Motion::Box;
  using Arrays = typename Motion::Arrays;
  using Segment = HairSegmentLine<Motion>;
  using Base = DynamicPrimitive<Box>;
  static constexpr int typeCode = Motion::strandType;

  static void* operator new(size_t);
  static void operator delete(void* p);

  HairStrand() { this->expansionLink = static_cast<PrimitiveExpander*>(this); }
  // Frees segments still held (the raycaster must no longer hold them).
  ~HairStrand() override;
  HairStrand(const HairStrand&) = delete;
  HairStrand& operator=(const HairStrand&) = delete;

  // Stores the owner and arrays, forgets the segment identifiers and builds
  // the box (intersected with clip when one is given).
  void init(HairGeneratorBase* strandOwner, const Arrays& arrays, const Box* clip = nullptr);
  // The arrays one by one (templates, so that each kind has only its own).
  template <class M = Motion>
    requires(!M::moving)
  void init(HairGeneratorBase* owner, const Vector* points, const Vector* side1, const Vector* side2,
            const Box* clip = nullptr) {
    init(owner, Arrays{points, side1, side2}, clip);
  }
  template <class M = Motion>
    requires(M::moving)
  void init(HairGeneratorBase* owner, float t0, const Vector* points, const Vector* side1, const Vector* side2,
            float t1, const Vector* pointVelocities, const Vector* side1Velocities, const Vector* side2Velocities,
            const Box* clip = nullptr) {
    init(owner, Arrays{t0, t1, points, side1, side2, pointVelocities, side1Velocities, side2Velocities}, clip);
  }

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  using Base::collapse;
  using Base::expand;

  int getRecordSize() const override { return int(sizeof(HairStrand)); }
  int isDynamic() override { return 1; }
  // A static strand hands the normal queries to the segment a ray hit.
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  Vector* getGNormalEx(Vector* result, const RayPacket* packet, void* hits, int lane) override;
  int getType() const override { return typeCode; }
  void getBBox(Box& box) const override { box = this->box; }
  int isSplittable() override { return 1; }
  // The stored box to each side, cut at the plane (no vertex is read).
  void split(int dim, float position, Box& left, Box& right) override { Motion::cut(box, dim, position, left, right); }
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;

  // The expansion link the dynamic memory manager drives.
  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return Base::expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return Base::collapse(nullptr, threadIndex, raycaster);
  }

  int vertexCount() const { return strandOwner ? strandOwner->getVertexCount(strandId) : 0; }

  int32_t strandId = 0;         // the parent's first identifier plus the strand's index
  int32_t firstSegmentId = -1;  // -1 until the first expansion
  Segment* segments = nullptr;  // newest first
  Segment* lastSegment = nullptr;
  HairGeneratorBase* strandOwner = nullptr;
  Arrays arrays;
  Box box;
  GenericPrimitive* next = nullptr;  // the parent's list of strands

private:
  // Frees the segments into their pool; the bytes they took.
  int freeSegments();
};

using StaticHairStrand = HairStrand<StaticHairMotion>;
using MovingHairStrand = HairStrand<MovingHairMotion>;

extern template class HairStrand<StaticHairMotion>;
extern template class HairStrand<MovingHairMotion>;

}  // namespace TUtils
