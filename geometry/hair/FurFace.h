// One mesh face's fur as an on-demand primitive: a box around every hair the
// face grows until a ray reaches it; expand then grows each hair from its
// seed into a knot buffer of the fur mesh primitive and registers one hair
// strand per hair under identifiers reserved at the first expansion (a hair
// keeps its identifier across collapses); collapse gives every strand and
// buffer back. StaticFurFace and MovingFurFace share this body over their
// HairMotion policy; the moving face grows each hair at both ends of its
// motion segment and keeps base values and velocities.
//
// The face's box holds each hair by its own width (maps, variation and level
// of detail included), so the strands it registers are never cut by it.
// Ownership: the fur mesh primitive owns its faces and their knot buffers;
// a face owns its strands. Threads: init runs on the thread that expands the
// mesh primitive; expand and collapse of one face never run at once; the hit
// queries only read and run on every render thread.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/hairstrands/HairStrandList.h"

#include <cstdint>

namespace TUtils {

struct RayRecord;

// A face's three world-space vertices and unit vertex normals at one time.
struct FurFaceData {
  Vector P[3];
  Vector N[3];
};

// What a fur face asks of the fur mesh primitive it belongs to. It is the
// strands' owner too (HairGeneratorBase). Any thread; the buffer operations
// lock.
class FurFaceOwner : public HairGeneratorBase {
public:
  // Hair `hair` of the face with that identifier (0: culled); the side
  // outputs may be null.
  virtual int generateHair(int faceId, int hair, const Vector P[3], const Vector N[3], Vector* knots, Vector* side1,
                           Vector* side2) = 0;
  virtual Vector getRootBarycentrics(int faceId, int hair) = 0;
  // A buffer of the face kind's knot arrays (null when none can be had).
  virtual void* allocKnotBuffer(int threadIndex) = 0;
  virtual void freeKnotBuffer(void* buffer, int threadIndex) = 0;
};

template <class Motion>
class FurFace : public DynamicPrimitive<typename Motion::Box>, public PrimitiveExpander {
public:
  using Box = typename Motion::Box;
  using Arrays = typename Motion::Arrays;
  using Strand = HairStrand<Motion>;
  static constexpr int samples = Motion::moving ? 2 : 1;
  // Vectors a hair's knot buffer holds per knot.
  static constexpr int vectorsPerKnot = 3 * samples;

  FurFace() { this->expansionLink = static_cast<PrimitiveExpander*>(this); }
  ~FurFace() override { strands.freeAll(); }
  FurFace(const FurFace&) = delete;
  FurFace& operator=(const FurFace&) = delete;

  // Stores the face (data[0] at t0, and data[1] at t1 when moving) and
  // bounds its hairs. Answers nothing; the box may come out empty.
  void init(FurFaceOwner* parent, int faceId, int hairCount, const FurFaceData* data, float t0 = 0, float t1 = 0);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  using DynamicPrimitive<Box>::collapse;
  using DynamicPrimitive<Box>::expand;

  int getRecordSize() const override { return int(sizeof(FurFace)); }
  int isDynamic() override { return 1; }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override { Motion::cut(box, dim, position, left, right); }
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;
  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<Box>::expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<Box>::collapse(nullptr, threadIndex, raycaster);
  }

  // The root barycentrics of the hair a ray hit, and (out) where along the
  // hit segment the ray passed.
  Vector hairDataAtHit(const RayRecord& ray, float& parameter) const;
  // The face's vertices at a time (the stored ones for a static face).
  void faceDataAtTime(float time, Vector P[3]) const;

  bool expanded() const { return strands.head != nullptr; }
  int strandCount() const { return liveStrands; }
  // The bytes one strand takes with its knot buffer.
  int64_t bytesPerStrand() const;

  FurFaceOwner* parent = nullptr;
  int32_t faceId = 0;
  int32_t firstStrandId = -1;
  int32_t hairCount = 0;
  float t0 = 0, t1 = 0;
  FurFaceData data[samples];
  Box box;
  HairStrandList strands;

private:
  // Grows hair h into the scratch (vectorsPerKnot arrays of the knot
  // count, laid out as a knot buffer); false for a culled hair.
  bool growHair(int h, Vector* scratch, int knots) const;
  Arrays arraysOver(Vector* buffer, int knots) const;
  int liveStrands = 0;
};

using StaticFurFace = FurFace<StaticHairMotion>;
using MovingFurFace = FurFace<MovingHairMotion>;

extern template class FurFace<StaticHairMotion>;
extern template class FurFace<MovingHairMotion>;

// The parameter along p0..p1 of the point nearest to the ray; 0 when the
// ray is within 0.001 of parallel to the segment.
float furHitParameter(const Vector& p0, const Vector& p1, const double origin[3], const Vector& dir);

}  // namespace TUtils
