/*
 * Grows a face's hairs in two passes: init grows them only to bound them, and expandChildren grows
 * them again to give each surviving hair a buffer and a strand known to the raycaster.
 * collapseChildren undoes the second pass but keeps the box and the first strand identifier for
 * the next expansion. On a hit, the strand's identifier less that first one gives the hair's
 * index, which is enough to ask the parent for its root again.
 */
#include "geometry/hair/FurFace.h"

#include "geometry/hairstrands/HairRibbon.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "platform/core/TeskRayServer.h"

#include <cstring>
#include <vector>

namespace TUtils {

float furHitParameter(const Vector& p0, const Vector& p1, const double origin[3], const Vector& dir) {
  // Fur takes the parallel limit for the denominator too.
  return ribbonHitParameter(p0, p1, origin, dir, 0.001);
}

// Each array is c vectors long: points, first sides, second sides, then for a moving face their
// velocities in the same order. With c = 4 the velocities start at vector 12. growHair writes this
// same layout, so the two must change together.
template <class M>
typename M::Arrays FurFace<M>::arraysOver(Vector* b, int c) const {
  if constexpr (M::moving) {
    return Arrays{t0, t1, b, b + c, b + 2 * c, b + 3 * c, b + 4 * c, b + 5 * c};
  } else {
    return Arrays{b, b + c, b + 2 * c};
  }
}

template <class M>
bool FurFace<M>::growHair(int h, Vector* scratch, int c) const {
  if (!parent->generateHair(faceId, h, data[0].P, data[0].N, scratch, scratch + c, scratch + 2 * c)) return false;
  if constexpr (M::moving) {
    // The end sample's hair, then base values at time 0 and velocities.
    Vector* end = scratch + 3 * c;
    // A hair culled at either end of the motion is dropped whole, since one sample alone gives no
    // velocity.
    if (!parent->generateHair(faceId, h, data[1].P, data[1].N, end, end + c, end + 2 * c)) return false;
    // A segment of no length gets zero velocities instead of a division by zero, and the hair
    // stays at its start sample.
    const float k = t1 > t0 ? 1.0f / (t1 - t0) : 0.0f;
    // Positions are later read as base + v * time, so the start sample is moved back to time 0.
    // With t0 = 1, t1 = 3 and a coordinate going from 10 to 14, v is 2 and the base is 8, which
    // gives 14 again at time 3.
    for (int i = 0; i < 3 * c; i++) {
      const Vector v = (end[i] - scratch[i]) * k;
      end[i] = v;
      scratch[i] = scratch[i] - v * t0;
    }
  }
  return true;
}

template <class M>
void FurFace<M>::init(FurFaceOwner* owner, int id, int count, const FurFaceData* faces, float start, float end) {
  parent = owner;
  faceId = id;
  firstStrandId = -1;
  hairCount = count;
  t0 = start;
  t1 = end;
  for (int s = 0; s < samples; s++) data[s] = faces[s];
  const int c = parent ? parent->getKnotCount() : 0;
  Arrays arrays;
  box = arrays.emptyBox();
  if constexpr (M::moving) box = Arrays{t0, t1}.emptyBox();
  if (c < 2) return;
  std::vector<Vector> scratch(size_t(vectorsPerKnot) * size_t(c));
  const Arrays over = arraysOver(scratch.data(), c);
  for (int h = 0; h < hairCount; h++) {
    if (!growHair(h, scratch.data(), c)) continue;
    // Each knot by its own side vectors: the width the strand will have.
    Box hair = box;
    // The knots go into a copy of the box, so a hair refused at one of its knots leaves the face's
    // box as it was.
    bool finite = true;
    for (int k = 0; k < c && finite; k++) finite = over.addVertex(hair, k);
    if (finite) box = hair;
  }
}

template <class M>
int64_t FurFace<M>::bytesPerStrand() const {
  const int c = parent ? parent->getKnotCount() : 0;
  return int64_t(sizeof(Strand)) + int64_t(vectorsPerKnot) * int64_t(c) * int64_t(sizeof(Vector));
}

template <class M>
int64_t FurFace<M>::expandChildren(Raycaster* raycaster, int index) {
  if (!raycaster || !parent || expanded()) return 0;
  const int c = parent->getKnotCount();
  // Identifiers are reserved for culled hairs too, so that hair h is firstStrandId + h whatever
  // its neighbours do: with a first identifier of 500, hair 7 is 507 even when hair 3 was culled.
  // hairDataAtHit relies on this.
  if (firstStrandId == -1) firstStrandId = raycaster->reserveIds(hairCount);
  if (c < 2) return 0;
  std::vector<Vector> scratch(size_t(vectorsPerKnot) * size_t(c));
  const size_t bytes = scratch.size() * sizeof(Vector);
  liveStrands = 0;
  for (int h = 0; h < hairCount; h++) {
    if (!growHair(h, scratch.data(), c)) continue;
    auto* buffer = static_cast<Vector*>(parent->allocKnotBuffer(index));
    // A hair without a buffer is left out and the rest still grow.
    if (!buffer) continue;
    // The copy is vectorsPerKnot * c vectors long, so the parent's buffers must hold at least that
    // for its current knot count.
    std::memcpy(static_cast<void*>(buffer), scratch.data(), bytes);
    const int id = firstStrandId + h;
    Strand* strand;
    if constexpr (M::moving)
      strand = strands.addMovingHairStrand(this, id);
    else
      strand = strands.addStaticHairStrand(this, id);
    strand->init(parent, arraysOver(buffer, c), &box);
    liveStrands++;
  }
  for (GenericPrimitive* s = strands.head; s; s = HairStrandList::nextOf(s))
    raycaster->registerPrimitive(index, s, this, static_cast<Strand*>(s)->strandId);
  return int64_t(liveStrands) * bytesPerStrand();
}

template <class M>
int64_t FurFace<M>::collapseChildren(Raycaster* raycaster, int index) {
  if (!expanded()) return 0;
  // Taken before liveStrands is cleared; it equals what expandChildren answered as long as the
  // parent's knot count has not changed in between.
  const int64_t bytes = int64_t(liveStrands) * bytesPerStrand();
  for (GenericPrimitive* s = strands.head; s; s = HairStrandList::nextOf(s)) {
    // The buffer starts with the strand's points.
    if (parent) parent->freeKnotBuffer(const_cast<Vector*>(static_cast<Strand*>(s)->arrays.points), index);
    if (raycaster) raycaster->unregisterPrimitive(index, s);
  }
  // The strands go last, because the loop above reads the list links and the buffer pointers out
  // of them.
  strands.freeAll();
  liveStrands = 0;
  return bytes;
}

template <class M>
Vector FurFace<M>::hairDataAtHit(const RayRecord& ray, float& parameter) const {
  parameter = 0;
  // A hit on another kind of primitive, or a face without a parent, answers the first corner with
  // parameter 0.
  const auto* segment = dynamic_cast<const HairSegmentLine<M>*>(ray.hit.primitive);
  if (!segment || !parent) return Vector(1, 0, 0);
  const Vector p0 = segment->pointAt(0, ray.time), p1 = segment->pointAt(1, ray.time);
  parameter = furHitParameter(p0, p1, ray.origin, Vector(ray.direction[0], ray.direction[1], ray.direction[2]));
  return parent->getRootBarycentrics(faceId, segment->strand().strandId - firstStrandId);
}

template <class M>
void FurFace<M>::faceDataAtTime(float time, Vector P[3]) const {
  // The weight is not clamped, so a time outside t0..t1 extrapolates. For a static face it is 0
  // and both samples are data[0].
  const float w = M::moving && t1 > t0 ? (time - t0) / (t1 - t0) : 0.0f;
  for (int i = 0; i < 3; i++) P[i] = data[0].P[i] + (data[samples - 1].P[i] - data[0].P[i]) * w;
}

// The member templates are defined only in this file, so another motion policy would need its own
// line here.
template class FurFace<StaticHairMotion>;
template class FurFace<MovingHairMotion>;

}  // namespace TUtils
