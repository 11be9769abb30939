/*
 * Stands for a whole hair record as one bounding box, makes its strands only when asked, and fills
 * the shading data for a hit on one of them. The constructor builds the box, expandChildren makes
 * the strands and hands them to the ray server, and collapseChildren takes them back and frees
 * them. Strands are given pointers into the record's arrays, so those must stay in place while
 * strands exist. Strand ids run up from firstId, and setupHit subtracts it again to find the
 * strand.
 */
#include "host/hair/bridge/HairBridgePrimitive.h"

#include "geometry/hairstrands/HairSegmentLine.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"
#include "platform/host/trender/TeskCore.h"

namespace TUtils {

template <class M>
HairBridgePrimitive<M>::HairBridgePrimitive(const Record* record, TeskShadeData* shadeData,
                                            TeskShadeInstance* shadeInstance, DefaultTeskShadeData* shadeBase,
                                            [[maybe_unused]] HairBoxGrowth growth)
    : record(record), shadeData(shadeData), shadeInstance(shadeInstance), shadeBase(shadeBase) {
  // Set before the null-record return, so a primitive without a record has its link too;
  // expandChildren then answers 0.
  this->expansionLink = static_cast<PrimitiveExpander*>(this);
  if (!record) return;
  const Vector margin(record->boxMargin);
  // The smaller of the two counts, so the loops neither read past the points nor take in points
  // beyond vertexTotal.
  const size_t n = std::min(record->points.size(), size_t(record->vertexTotal));
  if constexpr (M::moving) {
    box.setTimes(record->timeStart, record->timeEnd);
    for (size_t v = 0; v < n; v++) {
      box.pbox.addPoint(record->points[v] - margin);
      box.pbox.addPoint(record->points[v] + margin);
      // Motion goes into a box of its own, without the margin, which widens positions only.
      if (v < record->velocities.size()) box.vbox.addPoint(record->velocities[v]);
    }
  } else {
    const bool byWidths = growth == HairBoxGrowth::byWidths;
    for (size_t v = 0; v < n; v++) {
      // By widths, each side grows by the full width: a point at x = 10 with width 2 spans 8 to
      // 12. A point with no width entry adds just itself.
      const Vector grow = byWidths ? Vector(v < record->widths.size() ? record->widths[v] : 0.0f) : margin;
      box.addPoint(record->points[v] - grow);
      box.addPoint(record->points[v] + grow);
    }
  }
}

template <class M>
HairBridgePrimitive<M>::~HairBridgePrimitive() {
  strands.freeAll();
}

template <class M>
void HairBridgePrimitive<M>::getSideTables(const float** cosines, const float** sines) {
  if (cosines) *cosines = nullptr;
  if (sines) *sines = nullptr;
}

template <class M>
int64_t HairBridgePrimitive<M>::expandChildren(Raycaster* raycaster, int index) {
  // A non-null head means the strands exist already, so a repeated call adds nothing and reports 0
  // bytes.
  if (!raycaster || !record || strands.head) return 0;
  const int count = record->strandCount;
  if (count <= 0) return 0;
  // Reserved once and kept through collapses, so a strand has the same id after each expansion.
  // With firstId 500 and three strands the ids are 500 to 502.
  if (firstId == -1) firstId = HostRayServer::reserveIds(raycaster, count);
  for (int i = 0; i < count; i++) {
    const size_t f = size_t(record->firstOf(i));
    Strand* s;
    if constexpr (M::moving) {
      s = strands.addMovingHairStrand(this, firstId + i);
      // A strand without vertices points at no array.
      const bool any = record->countOf(i) > 0;
      s->init(this, record->timeStart, any ? &record->points[f] : nullptr, any ? &record->sideA[f] : nullptr,
              any ? &record->sideB[f] : nullptr, record->timeEnd, any ? &record->velocities[f] : nullptr,
              any ? &record->sideAVelocities[f] : nullptr, any ? &record->sideBVelocities[f] : nullptr, &box);
    } else {
      s = strands.addStaticHairStrand(this, firstId + i);
      // An empty strand's first index may lie at the arrays' end, where taking an element would be
      // out of range.
      const bool any = record->countOf(i) > 0;
      s->init(this, any ? &record->points[f] : nullptr, any ? &record->sideA[f] : nullptr,
              any ? &record->sideB[f] : nullptr, &box);
    }
  }
  expandedStrands = count;
  for (GenericPrimitive* s = strands.head; s; s = HairStrandList::nextOf(s))
    HostRayServer::addChild(raycaster, index, s, this, static_cast<Strand*>(s)->strandId);
  return int64_t(count) * int64_t(sizeof(Strand));
}

template <class M>
int64_t HairBridgePrimitive<M>::collapseChildren(Raycaster* raycaster, int index) {
  if (!strands.head) return 0;
  std::vector<GenericPrimitive*> list;
  for (GenericPrimitive* s = strands.head; s; s = HairStrandList::nextOf(s)) list.push_back(s);
  // The ray server lets go of the strands before they are freed, or it would be left with dangling
  // pointers.
  HostRayServer::dropChildren(raycaster, index, this, list.data(), int(list.size()));
  strands.freeAll();
  // The same figure expandChildren returned, so the bytes reported made and freed balance.
  const int64_t bytes = int64_t(expandedStrands) * int64_t(sizeof(Strand));
  expandedStrands = 0;
  return bytes;
}

template <class M>
auto HairBridgePrimitive<M>::recordOfHit(const GenericPrimitive* hitPrimitive) -> const Record* {
  const auto* segment = dynamic_cast<const HairSegmentLine<M>*>(hitPrimitive);
  // The owner is tested before strand() is used to reach the primitive. A hit on something other
  // than this motion kind's segments gives null.
  if (!segment || !segment->owner) return nullptr;
  const auto* owner = dynamic_cast<const HairBridgePrimitive*>(segment->strand().owner);
  return owner ? owner->record : nullptr;
}

template <class M>
int HairBridgePrimitive<M>::setupHit(const RayRecord& hit, IntersectionData& info) {
  auto* segment = dynamic_cast<HairSegmentLine<M>*>(hit.hit.primitive);
  if (!segment || !segment->owner || segment->strand().owner != this || !record) return 0;
  // Undoes the id numbering: tag 502 with firstId 500 is strand 2. Results outside the record are
  // refused before info is written.
  const int strand = int(hit.hit.surfaceTag) - firstId;
  if (strand < 0 || strand >= record->strandCount) return 0;
  info.primitive = hit.hit.primitive;
  info.hitValue = double(hit.hit.surfaceTag);
  info.shadeData = shadeData;
  info.shadeInstance = shadeInstance;
  info.shadeDataBase = shadeBase;
  info.handle = nullptr;
  info.extra = nullptr;
  const double t = hit.hit.distance;
  info.distance = t;
  // distance counts in lengths of the direction, which need not be 1: origin z 10, direction z -2
  // and t 3 give z 4.
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  Vector n;
  segment->getNormal(&n, hit);
  info.normal = n;
  info.gnormal = segment->getGNormal(hit);
  info.hitParameter = segment->hitParameter(hit);
  // A hit at parameter 0.25 on the segment of vertex 7 gives (0.25, 7, 0).
  info.bary = Vector(info.hitParameter, float(segment->vertexIndex()), 0);
  info.faceIndex = strand;
  info.p0 = info.e1 = info.e2 = Vector(0, 0, 0);
  return 1;
}

template <class M>
int HairBridgePrimitive<M>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                      int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) {
    // Rays and values share the index: indices {4, 9} fill values[4] and values[9], not the first
    // two. A refused hit leaves its value untouched and uncounted.
    const int r = indices ? indices[i] : i;
    filled += setupHit(rays[r], values[r]);
  }
  return filled;
}

// The member definitions are in this source file, so both motion kinds are instantiated here for
// other files to link to.
template class HairBridgePrimitive<StaticHairMotion>;
template class HairBridgePrimitive<MovingHairMotion>;

}  // namespace TUtils
