/*
 * Bounds a strand by its vertices, then creates and drops the segments beneath it on the
 * raycaster's request. init must come first, as it sets the box and the generator that
 * expandChildren relies on. Static strands forward normal queries to the segment recorded in the
 * hit, while moving ones do not.
 */
#include "geometry/hairstrands/HairStrand.h"

#include "platform/core/TeskRayPacket.h"

namespace TUtils {

static_assert(sizeof(StaticHairStrand) <= 128, "a static strand fits its 128-byte pool element");
static_assert(sizeof(MovingHairStrand) <= 192, "a moving strand fits its 192-byte pool element");

template <class M>
void* HairStrand<M>::operator new(size_t) {
  return primitivePool(M::strandPool).allocate();
}

template <class M>
void HairStrand<M>::operator delete(void* p) {
  FixedBlockPool::free(p);
}

template <class M>
HairStrand<M>::~HairStrand() {
  freeSegments();
}

// strandId must be set beforehand, because vertexCount passes it to the generator.
template <class M>
void HairStrand<M>::init(HairGeneratorBase* generator, const Arrays& data, const Box* clip) {
  strandOwner = generator;
  arrays = data;
  firstSegmentId = -1;
  box = arrays.emptyBox();
  const int n = vertexCount();
  if (n < 2) return;  // nothing to draw, nothing to bound
  Box corners = box;
  for (int k = 0; k < n; k++)
    if (!arrays.addVertex(corners, k)) return;  // not finite: the box stays empty
  if (clip) M::clip(corners, *clip);
  box = corners;
}

template <class M>
int64_t HairStrand<M>::expandChildren(Raycaster* raycaster, int index) {
  const int n = vertexCount();
  // A strand that still holds segments returns 0, so a repeated call registers nothing twice.
  if (n < 2 || M::isEmpty(box) || segments || !raycaster) return 0;
  if (firstSegmentId == -1) firstSegmentId = raycaster->reserveIds(n - 1);
  for (int i = 0; i < n - 1; i++) {
    Segment* s = new Segment;
    s->owner = this;
    s->id = firstSegmentId + i;
    // Prepending leaves the highest id at the head, while lastSegment stays on the first one made,
    // the tail.
    s->next = segments;
    segments = s;
    if (!lastSegment) lastSegment = s;
  }
  for (Segment* s = segments; s; s = s->next) raycaster->registerPrimitive(index, s, this, s->id);
  // Reports the bytes taken: 4 vertices make 3 segments of 40 bytes, 120 in all.
  return int64_t(sizeof(Segment)) * (n - 1);
}

template <class M>
int64_t HairStrand<M>::collapseChildren(Raycaster* raycaster, int index) {
  // Unregistering comes before freeing, or the raycaster would keep pointers to released pool
  // elements.
  if (raycaster)
    for (Segment* s = segments; s; s = s->next) raycaster->unregisterPrimitive(index, s);
  return freeSegments();
}

template <class M>
int HairStrand<M>::freeSegments() {
  int count = 0;
  for (Segment* s = segments; s;) {
    // The link is read before delete, since the segment's memory is gone afterwards.
    Segment* next = s->next;
    delete s;
    s = next;
    count++;
  }
  segments = lastSegment = nullptr;
  return int64_t(sizeof(Segment)) * count;
}

namespace {

GenericPrimitive* laneHit(void* hits, int lane) {
  return hits ? static_cast<RayPacketHits*>(hits)->lanes[lane].primitive : nullptr;
}

}  // namespace

template <class M>
Vector HairStrand<M>::getGNormal(const RayRecord& ray) const {
  GenericPrimitive* hit = ray.hit.primitive;
  // The test against this prevents endless recursion when the hit names the strand itself.
  if (M::moving || !hit || hit == this) return Vector(0, 0, 0);
  return hit->getGNormal(ray);
}

template <class M>
Vector* HairStrand<M>::getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) {
  GenericPrimitive* hit = laneHit(hits, lane);
  // In the cases not forwarded, the base class answers, here and in the two queries below.
  if (M::moving || !hit || hit == this) return Base::getGNormal(result, packet, hits, lane);
  return hit->getGNormal(result, packet, hits, lane);
}

template <class M>
Vector* HairStrand<M>::getNormal(Vector* result, const RayRecord& ray) {
  GenericPrimitive* hit = ray.hit.primitive;
  if (M::moving || !hit || hit == this) return Base::getNormal(result, ray);
  return hit->getNormal(result, ray);
}

template <class M>
Vector* HairStrand<M>::getGNormalEx(Vector* result, const RayPacket* packet, void* hits, int lane) {
  GenericPrimitive* hit = laneHit(hits, lane);
  if (M::moving || !hit || hit == this) return Base::getGNormalEx(result, packet, hits, lane);
  return hit->getGNormalEx(result, packet, hits, lane);
}

template class HairStrand<StaticHairMotion>;
template class HairStrand<MovingHairMotion>;

}  // namespace TUtils
