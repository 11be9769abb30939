// The on-demand primitive of one strand record (a frame's HairStrandData,
// or one motion interval's MovingHairStrandData): a box around every point
// grown by the record's margin (a static one, when asked, by each vertex's
// width instead) until a ray reaches it; expand then takes one
// hair strand per record strand from the strand pool (identifiers reserved
// once, first + strand index), points it at the strand's slices of the
// shared arrays and hands it to the core; collapse drops and frees them.
// It is the strands' owner (HairGeneratorBase: three sides, the stored
// count of the strand an identifier names) and answers their hit set-up:
// the strand's index within the record in faceIndex, the hit parameter
// along the segment in bary.x and the segment's index in bary.y.
//
// Owned by its render instance for one frame, with the record, the shade
// data and shade instance it reports (the instance's). The record is only
// read once the primitive exists. Expand and collapse run on the core's
// threads, never at once for one primitive; hit set-up on every thread.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/hairstrands/HairStrandList.h"
#include "host/hair/bridge/HairStrandData.h"

#include <cstdint>

namespace TUtils {

struct RayRecord;

// How a static primitive's box grows around the record's points.
enum class HairBoxGrowth { byMargin, byWidths };

template <class Motion>
class HairBridgePrimitive : public DynamicPrimitive<typename Motion::Box>,
                            public PrimitiveExpander,
                            public HairGeneratorBase {
public:
  using Box = typename Motion::Box;
  using Strand = HairStrand<Motion>;
  using Record = std::conditional_t<Motion::moving, MovingHairStrandData, HairStrandData>;
  static constexpr int sideCount = 3;

  // Stores the pointers and builds the box from the record (a moving one
  // always by the margin).
  HairBridgePrimitive(const Record* record, TeskShadeData* shadeData, TeskShadeInstance* shadeInstance,
                      DefaultTeskShadeData* shadeBase, HairBoxGrowth growth = HairBoxGrowth::byMargin);
  ~HairBridgePrimitive() override;
  HairBridgePrimitive(const HairBridgePrimitive&) = delete;
  HairBridgePrimitive& operator=(const HairBridgePrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  using DynamicPrimitive<Box>::expand;
  using DynamicPrimitive<Box>::collapse;

  int getRecordSize() const override { return int(sizeof(HairBridgePrimitive)); }
  int isDynamic() override { return 1; }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  // Both halves keep the box, cut at the plane on the split axis.
  void split(int dim, float position, Box& left, Box& right) override { Motion::cut(box, dim, position, left, right); }
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;
  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<Box>::expand(nullptr, threadIndex, raycaster);
  }
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override {
    return DynamicPrimitive<Box>::collapse(nullptr, threadIndex, raycaster);
  }

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override { return shadeData; }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return shadeBase; }
  void* getRegistration(const RayRecord&) override { return nullptr; }

  // As the strands' owner.
  int getSideCount() override { return sideCount; }
  int getVertexCount(int strandId) override { return record ? record->countOf(strandId - firstId) : 0; }
  int getKnotCount() override { return 0; }
  void getSideTables(const float** cosines, const float** sines) override;
  int getFlatNormals() override { return 0; }

  // The record of the primitive a hit's segment belongs to, or null when
  // the hit is on no strand of a bridge primitive of this kind.
  static const Record* recordOfHit(const GenericPrimitive* hitPrimitive);

  const Record* record;
  int32_t firstId = -1;
  int32_t expandedStrands = 0;
  HairStrandList strands;

private:
  TeskShadeData* shadeData;
  TeskShadeInstance* shadeInstance;
  DefaultTeskShadeData* shadeBase;
  Box box;
};

using HairBridgePrimitiveStatic = HairBridgePrimitive<StaticHairMotion>;
using HairBridgePrimitiveMoving = HairBridgePrimitive<MovingHairMotion>;

extern template class HairBridgePrimitive<StaticHairMotion>;
extern template class HairBridgePrimitive<MovingHairMotion>;

}  // namespace TUtils
