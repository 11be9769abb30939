/*
 * Evaluates a strand's two neighbouring vertices at a ray's time and hands them as plain values to
 * the ribbon functions, for single rays and packets alike. A successful test writes u, v and the
 * two width vectors into the hit record, and the shading normal queries read them back, so those
 * need a hit already written by this same segment. Geometric normals, bounds and hit parameters
 * need no stored hit. Everything is reached through the owning strand, which must stay alive and
 * keep its arrays and first identifier unchanged while segments exist.
 */
#include "geometry/hairstrands/HairSegmentLine.h"

#include "geometry/hairstrands/HairStrand.h"
#include "platform/core/TeskRayPacket.h"

#include <algorithm>

namespace TUtils {

// The class's operator new ignores the requested size and returns one pool element, so a field
// added to the segment would run past its element; these checks stop the build first.
static_assert(sizeof(StaticHairSegmentLine) == 40, "a static segment fills a 40-byte pool element");
static_assert(sizeof(MovingHairSegmentLine) == 40, "a moving segment fills a 40-byte pool element");

namespace {

Vector laneDirection(const RayPacketLane& lane) {
  return Vector(lane.direction[0], lane.direction[1], lane.direction[2]);
}

}  // namespace

template <class M>
void* HairSegmentLine<M>::operator new(size_t) {
  return primitivePool(M::segmentPool).allocate();
}

template <class M>
void HairSegmentLine<M>::operator delete(void* p) {
  FixedBlockPool::free(p);
}

// The cast is unchecked: owner must be the strand that made the segment, as expandChildren sets it
// before registering.
template <class M>
const HairStrand<M>& HairSegmentLine<M>::strand() const {
  return *static_cast<const Strand*>(this->owner);
}

// With firstSegmentId 500, the segment with id 503 gives 3 and joins vertices 3 and 4.
// HairStrand::init resets firstSegmentId to -1, so running it while segments exist would make this
// index wrong.
template <class M>
int HairSegmentLine<M>::vertexIndex() const {
  return this->id - strand().firstSegmentId;
}

template <class M>
void HairSegmentLine<M>::ends(float time, HairVertex& v0, HairVertex& v1) const {
  const int i = vertexIndex();
  v0 = strand().arrays.at(i, time);
  // Index i + 1 stays in range because a strand of n vertices makes only n - 1 segments.
  v1 = strand().arrays.at(i + 1, time);
}

template <class M>
int HairSegmentLine<M>::testRibbon(GenericPrimitive* segment, int32_t strandId, RayRecord& ray, const HairVertex& v0,
                                   const HairVertex& v1) {
  // The tag names a whole strand, so a ray that skips it passes over all of that strand's
  // segments. The check is repeated here because testEnds arrives without going through intersect.
  if (ray.skipTag == int64_t(strandId)) return 0;
  const Vector dir(ray.direction[0], ray.direction[1], ray.direction[2]);
  RibbonHit h;
  // The distance already in the record is the upper limit, compared strictly: a ribbon at an equal
  // distance leaves the earlier hit in place, and a miss writes nothing.
  if (!intersectRibbon(v0, v1, ray.origin, dir, ray.testStart, ray.testEnd, ray.hit.distance, h)) return 0;
  ray.hit.distance = h.distance;
  ray.hit.primitive = segment;
  ray.hit.coords[0] = h.u;
  ray.hit.coords[1] = h.v;
  ray.hit.coords[2] = 0;
  storeRibbonWidths(ray.hit.extra, h.w0, h.w1);
  ray.hit.surfaceTag = strandId;
  return hitResult;
}

template <class M>
int HairSegmentLine<M>::intersect(RayRecord& ray) {
  const Strand& s = strand();
  // Rejecting here, before ends, spares the vertex reads; for moving hair it also keeps velocities
  // from being applied outside the strand's time range.
  if (ray.skipTag == int64_t(s.strandId) || !s.arrays.activeAt(ray.time)) return 0;
  HairVertex v0, v1;
  ends(ray.time, v0, v1);
  return testRibbon(this, s.strandId, ray, v0, v1);
}

template <class M>
int HairSegmentLine<M>::testEnds(GenericPrimitive* segment, int32_t strandId, RayRecord& ray, const Vector e[6]) {
  return testRibbon(segment, strandId, ray, HairVertex{e[0], e[1], e[2]}, HairVertex{e[3], e[4], e[5]});
}

template <class M>
GenericPrimitive::SpanTest HairSegmentLine<M>::spanTest(Vector out[6], int32_t& tag) const {
  if constexpr (M::moving) {
    // A moving segment's ends depend on each ray's time, so no fixed copy could stand for them.
    return nullptr;
  } else {
    HairVertex v0, v1;
    ends(0, v0, v1);
    // The order point, A, B for each vertex is the one testEnds unpacks; change both together. The
    // time 0 passed above has no effect on static arrays.
    const Vector e[6] = {v0.p, v0.a, v0.b, v1.p, v1.a, v1.b};
    std::copy(e, e + 6, out);
    tag = strand().strandId;
    return &testEnds;
  }
}

// Tests the listed lanes one by one and returns 1 when at least one got a closer hit; other lanes
// keep what they held. Static vertices are read once before the loop, moving ones again for each
// lane's time.
template <class M>
int HairSegmentLine<M>::intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts,
                                        const double* ends, const uint8_t* lanes, int count) {
  const Strand& s = strand();
  const int i = vertexIndex();
  HairVertex v0 = s.arrays.at(i, 0), v1 = s.arrays.at(i + 1, 0);
  int any = 0;
  for (int j = 0; j < count; j++) {
    const int lane = lanes[j];
    const RayPacketLane& ray = packet.lanes[lane];
    if (ray.skipTag == int64_t(s.strandId)) continue;
    if constexpr (M::moving) {
      if (!s.arrays.activeAt(ray.time)) continue;
      v0 = s.arrays.at(i, ray.time);
      v1 = s.arrays.at(i + 1, ray.time);
    }
    RayPacketHit& out = hits.lanes[lane];
    const double origin[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
    RibbonHit h;
    // The limits are indexed differently: starts by lane number, ends by position in the list.
    // With lanes {2, 5}, the second pass reads starts[5] and ends[1].
    if (!intersectRibbon(v0, v1, origin, laneDirection(ray), starts[lane], ends[j], out.distance, h)) continue;
    out.distance = h.distance;
    out.primitive = this;
    out.hitTag = s.strandId;
    out.coords[0] = h.u;
    out.coords[1] = h.v;
    out.coords[2] = 0;
    storeRibbonWidths(out.extra, h.w0, h.w1);
    out.hit = 1;
    any = 1;
  }
  return any;
}

template <class M>
Vector HairSegmentLine<M>::getGNormal(const RayRecord& ray) const {
  HairVertex v0, v1;
  ends(ray.time, v0, v1);
  // The moving single-ray form keeps the segment vector as it is.
  return ribbonGeometricNormal(v1.p - v0.p, Vector(ray.direction[0], ray.direction[1], ray.direction[2]),
                               !M::moving);
}

// Normalises the segment for both kinds of hair, so for a moving segment of length 2 the
// single-ray form returns the same direction 4 times longer.
template <class M>
Vector* HairSegmentLine<M>::getGNormal(Vector* result, const RayPacket* packet, void*, int lane) {
  if (!packet) {
    *result = Vector(0, 0, 0);
    return result;
  }
  HairVertex v0, v1;
  ends(packet->lanes[lane].time, v0, v1);
  *result = ribbonGeometricNormal(v1.p - v0.p, laneDirection(packet->lanes[lane]), true);
  return result;
}

template <class M>
Vector* HairSegmentLine<M>::getNormal(Vector* result, const RayRecord& ray) {
  HairVertex v0, v1;
  ends(ray.time, v0, v1);
  Vector w0, w1;
  loadRibbonWidths(ray.hit.extra, w0, w1);
  // Without a generator, or when getFlatNormals gives 0, the round-hair normal is used: at u = 0.6
  // it mixes 0.6 of the unit width vector with 0.8 of the unit blended normal.
  HairGeneratorBase* generator = strand().strandOwner;
  *result = ribbonShadingNormal(v0, v1, Vector(ray.direction[0], ray.direction[1], ray.direction[2]),
                                ray.hit.coords[0], ray.hit.coords[1], w0, w1,
                                generator && generator->getFlatNormals() != 0);
  return result;
}

template <class M>
Vector* HairSegmentLine<M>::getGNormalEx(Vector* result, const RayPacket* packet, void* hits, int lane) {
  // Unlike getGNormal, this needs the hits too, since u, v and the widths come from the lane's
  // record.
  if (!packet || !hits) {
    *result = Vector(0, 0, 0);
    return result;
  }
  const RayPacketHit& hit = static_cast<const RayPacketHits*>(hits)->lanes[lane];
  HairVertex v0, v1;
  ends(packet->lanes[lane].time, v0, v1);
  Vector w0, w1;
  loadRibbonWidths(hit.extra, w0, w1);
  HairGeneratorBase* generator = strand().strandOwner;
  *result = ribbonShadingNormal(v0, v1, laneDirection(packet->lanes[lane]), hit.coords[0], hit.coords[1], w0, w1,
                                generator && generator->getFlatNormals() != 0);
  return result;
}

template <class M>
void HairSegmentLine<M>::getBBox(Box& box) const {
  const Strand& s = strand();
  const int i = vertexIndex();
  box = s.arrays.emptyBox();
  Box corners = box;
  // Corners are gathered in a scratch box, so if the second vertex is not finite the caller still
  // gets an empty box, not one around the first vertex alone.
  if (!s.arrays.addVertex(corners, i) || !s.arrays.addVertex(corners, i + 1)) return;
  // The strand's box may itself have been clipped in init, and this carries that limit down to
  // each segment.
  M::clip(corners, s.box);
  box = corners;
}

template <class M>
void HairSegmentLine<M>::split(int dim, float position, Box& left, Box& right) {
  M::splitSegment(strand().arrays, vertexIndex(), dim, position, left, right);
}

template <class M>
float HairSegmentLine<M>::hitParameter(const RayRecord& ray) const {
  HairVertex v0, v1;
  ends(ray.time, v0, v1);
  return ribbonHitParameter(v0.p, v1.p, ray.origin, Vector(ray.direction[0], ray.direction[1], ray.direction[2]));
}

template <class M>
float HairSegmentLine<M>::hitParameter(const RayPacket& packet, const RayPacketHits&, int lane) const {
  const RayPacketLane& ray = packet.lanes[lane];
  HairVertex v0, v1;
  ends(ray.time, v0, v1);
  const double origin[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
  return ribbonHitParameter(v0.p, v1.p, origin, laneDirection(ray));
}

// With 5 vertices, segment 2 hit at v = 0.5 lies at 2.5 / 4 = 0.625. The guard avoids dividing by
// zero for a single vertex.
template <class M>
float HairSegmentLine<M>::strandPosition(float v) const {
  const int n = strand().vertexCount();
  return n > 1 ? (float(vertexIndex()) + v) / float(n - 1) : 0.0f;
}

template <class M>
Vector HairSegmentLine<M>::pointAt(float t, float time) const {
  HairVertex v0, v1;
  ends(time, v0, v1);
  return v0.p * (1 - t) + v1.p * t;
}

// The header declares these two instantiations extern, so the bodies are generated here; a further
// motion policy needs its own line in both places.
template class HairSegmentLine<StaticHairMotion>;
template class HairSegmentLine<MovingHairMotion>;

}  // namespace TUtils
