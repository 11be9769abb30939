/*
 * Takes a fur primitive's faces down and turns a ray's hit on one of their hairs into an
 * intersection record. drop is the counterpart of make: it saves the strand identifiers that the
 * next make puts back, then frees the faces and their buffers. fillHit goes from the hit segment
 * to its strand and on to the owning face, so it needs no search by identifier.
 */
#include "geometry/hair/FurFaceSet.h"

#include "geometry/hairstrands/HairSegmentLine.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRaycaster.h"

#include <algorithm>

namespace TUtils {

template <class M>
void FurFaceSet<M>::drop(Raycaster* raycaster, int index) {
  for (int j = 0; j < live; j++) {
    Face& f = faces[size_t(j)];
    // Never free an expanded face: its strands leave the raycaster first.
    if (f.expanded()) f.collapse(nullptr, index, raycaster);
    // Must be read before faces.reset destroys the record. A face that was never expanded stores
    // -1 and so still reserves its identifiers later.
    strandIdBases[size_t(j)] = f.firstStrandId;
    if (raycaster) raycaster->unregisterPrimitive(index, &f);
  }
  faces.reset();
  live = 0;
  // A reset to the size the pool already has frees every chunk and leaves it ready for the next
  // expansion.
  pool.reset(pool.getElementSize(), elementsPerChunk);
}

template <class M>
void FurFaceSet<M>::addBox(Box& box, const Box& b) {
  if constexpr (M::moving) {
    // The time range grows along with the boxes: 0..0.5 joined with 0.25..1 gives 0..1.
    box.t0 = std::min(box.t0, b.t0);
    box.t1 = std::max(box.t1, b.t1);
    box.pbox.addBox(b.pbox);
    box.vbox.addBox(b.vbox);
  } else {
    box.addBox(b);
  }
}

template <class M>
int FurFaceSet<M>::fillHit(const RayRecord& hit, IntersectionData& info, const FurFaceOwner* parent, int firstFaceId,
                           TeskShadeData* shadeData, TeskShadeInstance* shadeInstance,
                           DefaultTeskShadeData* shadeDataBase, void* handle) {
  auto* segment = dynamic_cast<HairSegmentLine<M>*>(hit.hit.primitive);
  const Face* face = segment ? dynamic_cast<const Face*>(segment->strand().owner) : nullptr;
  // This test comes before the first write to info, so a hit on another primitive's fur leaves the
  // record untouched.
  if (!face || face->parent != parent) return 0;
  info.primitive = hit.hit.primitive;
  info.hitValue = double(hit.hit.surfaceTag);
  info.shadeData = shadeData;
  info.shadeInstance = shadeInstance;
  info.shadeDataBase = shadeDataBase;
  info.handle = handle;
  info.extra = nullptr;
  info.faceIndex = face->faceId - firstFaceId;
  info.bary = face->hairDataAtHit(hit, info.hitParameter);
  const double t = hit.hit.distance;
  info.distance = t;
  info.gnormal = segment->getGNormal(hit);
  Vector n;
  segment->getNormal(&n, hit);
  info.normal = n;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  Vector P[3];
  face->faceDataAtTime(hit.time, P);
  info.p0 = P[0];
  info.e1 = P[1] - P[0];
  info.e2 = P[2] - P[0];
  return 1;
}

template class FurFaceSet<StaticHairMotion>;
template class FurFaceSet<MovingHairMotion>;

}  // namespace TUtils
