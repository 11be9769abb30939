// One segment of a hair strand as a leaf primitive of the ray server: the
// ray-facing ribbon between strand vertices i and i + 1, where i is the
// segment's id minus its strand's firstSegmentId. StaticHairSegmentLine
// (geometry at rest) and MovingHairSegmentLine (motion-blurred, tested at
// each ray's time) share this body over their HairMotion policy.
//
// A segment holds no geometry: it reads its strand's arrays, and its owner
// (set when the strand registers it) is that strand, which passes hit set-up
// and shading questions on to its own owner. Segments come from a locked
// class pool (40 bytes) and exist only while their strand is expanded.
// Every query only reads, so any number of render threads may call them.
//
// A static segment answers spanTest (its ends and its strand's identifier),
// so a raycaster may keep them beside its record and spare each test the
// reads of the segment, its strand and the strand's arrays.
//
// Hits: distance, u, v, w = 0 in the coordinates, the two width vectors W0,
// W1 in the primitive's own words (storeRibbonWidths), the strand's
// strandId as surface tag; result code 2. The packet normal queries take
// the packet's RayPacketHits as their third argument: getGNormal the
// geometric normal, getGNormalEx the shading normal of the lane's hit.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/hairstrands/HairMotion.h"

#include <cstddef>

namespace TUtils {

template <class Motion>
class HairStrand;

template <class Motion>
class HairSegmentLine : public DynamicPrimitive<typename Motion::Box> {
public:
  using Box = typename Motion::Box;
  using Strand = HairStrand<Motion>;
  static constexpr int typeCode = Motion::segmentType;
  static constexpr int hitResult = 2;

  static void* operator new(size_t);
  static void operator delete(void* p);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(HairSegmentLine)); }
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  Vector* getGNormalEx(Vector* result, const RayPacket* packet, void* hits, int lane) override;
  int intersect(RayRecord& ray) override;
  // A static segment's ends and its strand's identifier (the tag), with the
  // test that reads only them; a moving one answers none.
  GenericPrimitive::SpanTest spanTest(Vector ends[6], int32_t& tag) const override;
  int getType() const override { return typeCode; }
  void getBBox(Box& box) const override;
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override;
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override;

  // The parameter along the segment of the point nearest to the ray (not
  // clamped), for a ray or a packet lane.
  float hitParameter(const RayRecord& ray) const;
  float hitParameter(const RayPacket& packet, const RayPacketHits& hits, int lane) const;
  // Where a hit at v lies along the whole strand: 0 at the root, 1 at the tip.
  float strandPosition(float v) const;
  // P[i] (1 - t) + P[i+1] t, the end points taken at the given time.
  Vector pointAt(float t, float time) const;
  Vector segmentPoint(float t) const { return pointAt(t, 0); }

  const Strand& strand() const;
  int vertexIndex() const;

  HairSegmentLine* next = nullptr;  // the strand's list of segments

private:
  // The ribbon test of vertices v0, v1 of the strand strandId, the hit
  // written as intersect writes it for the segment.
  static int testRibbon(GenericPrimitive* segment, int32_t strandId, RayRecord& ray, const HairVertex& v0,
                        const HairVertex& v1);
  static int testEnds(GenericPrimitive* segment, int32_t strandId, RayRecord& ray, const Vector ends[6]);
  // The end vertices at the time.
  void ends(float time, HairVertex& v0, HairVertex& v1) const;
};

using StaticHairSegmentLine = HairSegmentLine<StaticHairMotion>;
using MovingHairSegmentLine = HairSegmentLine<MovingHairMotion>;

extern template class HairSegmentLine<StaticHairMotion>;
extern template class HairSegmentLine<MovingHairMotion>;

}  // namespace TUtils
