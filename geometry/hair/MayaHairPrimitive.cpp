/*
 * Bounds hair strands, builds them on demand and fills in their hits, all from one or two hair
 * records. The box, the strand arrays and the shading queries map vertices through place, so they
 * agree on world positions. The moving form stores a value as a base extrapolated to time 0 plus a
 * velocity, so that base + velocity * t holds between t0 and t1. Strand s carries the identifier
 * firstStrandId + s, from which getVertexCount and setupHit recover s.
 */
#include "geometry/hair/MayaHairPrimitive.h"

#include "framework/BaseInstance.h"
#include "geometry/hair/MayaHairInstance.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "platform/core/TeskIntersectionData.h"
#include "shading/brdflib/LobeFrame.h"

namespace TUtils {

// The strand counts are compared first because the loop indexes both records up to a's count.
// Equal totals are not enough: counts of 3, 5 and 5, 3 differ, and pairing vertices by index would
// then mix strands.
bool sameHairTopology(const HairData& a, const HairData& b) {
  if (a.strandCount() != b.strandCount()) return false;
  for (int s = 0; s < a.strandCount(); s++)
    if (a.vertexCounts[s] != b.vertexCounts[s]) return false;
  return true;
}

template <class M>
MayaHairPrimitive<M>::MayaHairPrimitive(MayaHairInstance* instance, int index, const HairData& first,
                                        const HairData& second, const HairSideTables* tables)
    : instance(instance), sampleIndex(index), data0(first), data1(second), tables(tables) {
  this->expansionLink = static_cast<PrimitiveExpander*>(&link);
  if constexpr (M::moving) {
    // With three samples, index 1 covers the times 0.5 to 1.
    t0 = instance->sampleTime(index);
    t1 = instance->sampleTime(index + 1);
    // Another topology at the interval's end: the interval renders without motion.
    if (!sameHairTopology(data0, data1)) data1 = data0;
  } else {
    data1 = data0;
  }
  shadeData = std::make_unique<MayaHairShadeData>(instance, data0, this);
  shadeInstance = std::make_unique<MayaHairShadeInstance<moving>>(data0, this, index, instance);
}

// The strands go in the destructor's body, while the arrays they were built on still exist;
// members are destroyed afterwards.
template <class M>
MayaHairPrimitive<M>::~MayaHairPrimitive() {
  strands.freeAll();
}

template <class M>
Vector MayaHairPrimitive<M>::place(int sample, const Vector& p) const {
  const TraceTransform& T = instance->sampleTransforms[sample];
  return T.m * p + T.offs.toVector();
}

// The box is worked out on the first call and kept in mutable members; later calls just copy it.
template <class M>
void MayaHairPrimitive<M>::getBBox(Box& out) const {
  if (!boxReady) {
    Box b;
    const int n = data0.totalVertices();
    if constexpr (!M::moving) {
      for (int g = 0; g < n; g++) {
        const Vector w = place(sampleIndex, data0.vertices[g]);
        // Widths are applied in world space, so a scaling transform moves the vertices but does
        // not thicken the hair.
        const float r = ribbonWidth(data0.widthAt(g));
        b.addPoint(w - Vector(r));
        b.addPoint(w + Vector(r));
      }
    } else {
      b.setTimes(t0, t1);
      // An interval of no length gets zero velocity instead of a division by zero.
      const float k = t1 > t0 ? 1.0f / (t1 - t0) : 0.0f;
      for (int g = 0; g < n; g++) {
        const Vector w0 = place(sampleIndex, data0.vertices[g]), w1 = place(sampleIndex + 1, data1.vertices[g]);
        const float r0 = ribbonWidth(data0.widthAt(g)), r1 = ribbonWidth(data1.widthAt(g));
        const Vector u = (w1 - w0) * k;
        const float c = (r1 - r0) * k;
        // Position and half-width are both carried back to time 0. With t0 = 0.5, t1 = 1, x going
        // from 2 to 3 and the half-width from 0.1 to 0.2, u is 2, c is 0.2, p is 1 and base is 0.
        // The upper side is then 1 + 2.2 * t, which gives 2.1 at t0 and 3.2 at t1, as it should.
        // Times are never negative here, so adding the two boxes' extremes bounds every vertex.
        const float base = r0 - t0 * c;
        const Vector p = w0 - u * t0;
        b.pbox.addPoint(p - Vector(base));
        b.pbox.addPoint(p + Vector(base));
        b.vbox.addPoint(u - Vector(c));
        b.vbox.addPoint(u + Vector(c));
      }
    }
    box = b;
    boxReady = true;
  }
  out = box;
}

template <class M>
void MayaHairPrimitive<M>::split(int dim, float position, Box& left, Box& right) {
  // Goes through getBBox because the cached box may not have been computed yet.
  Box b;
  getBBox(b);
  M::cut(b, dim, position, left, right);
}

template <class M>
void MayaHairPrimitive<M>::buildArrays(const HairData& data, int sample, SharedArray<Vector>& p,
                                       SharedArray<Vector>& s1, SharedArray<Vector>& s2) const {
  const int n = data.totalVertices();
  p.allocate(n);
  s1.allocate(n);
  s2.allocate(n);
  // All points are placed before any tangent is taken, since a tangent also reads the vertex after
  // its own.
  for (int g = 0; g < n; g++) p[g] = place(sample, data.vertices[g]);
  for (int s = 0; s < data.strandCount(); s++) {
    const int d = data.firstVertex[s], m = data.vertexCounts[s];
    for (int k = 0; k < m; k++) {
      Vector t(0, 0, 0);
      // End vertices use their one neighbouring segment, inner ones the span between both
      // neighbours: in a strand of three vertices starting at 4, the middle one takes p[6] - p[4].
      // A single vertex has no direction and keeps zero.
      if (m >= 2) t = k == 0 ? p[d + 1] - p[d] : (k == m - 1 ? p[d + k] - p[d + k - 1] : p[d + k + 1] - p[d + k - 1]);
      const float len = t.length();
      Vector a(0, 0, 0), b(0, 0, 0);
      // Coincident points or a lone vertex leave both side vectors zero rather than dividing by a
      // length near zero.
      if (len > 1e-12f) computeTangentVectors(t / len, a, b);
      const float w = ribbonWidth(data.widthAt(d + k));
      s1[d + k] = a * w;
      s2[d + k] = b * w;
    }
  }
}

// Three vectors are counted per vertex at rest and six in motion, where velocities are stored as
// well. It relies on strandCount, which a collapse leaves alone, so both directions report the
// same size.
template <class M>
int64_t MayaHairPrimitive<M>::expandedBytes() const {
  const int perVertex = (M::moving ? 6 : 3) * int(sizeof(Vector));
  return int64_t(strandCount) * int64_t(sizeof(Strand)) + int64_t(data0.totalVertices()) * perVertex;
}

template <class M>
int64_t MayaHairPrimitive<M>::expandChildren(Raycaster* raycaster, int index) {
  if (!raycaster || expanded()) return 0;
  strandCount = data0.strandCount();
  // Reserved at the first expansion and kept through collapses, so a strand has the same
  // identifier each time it is rebuilt.
  if (firstStrandId == -1) firstStrandId = raycaster->reserveIds(strandCount);
  buildArrays(data0, sampleIndex, points, side1, side2);
  if constexpr (M::moving) {
    // The end sample's arrays are needed just to derive velocities and go away with this block.
    SharedArray<Vector> q, r1, r2;
    buildArrays(data1, sampleIndex + 1, q, r1, r2);
    const int n = data0.totalVertices();
    pointVelocities.allocate(n);
    side1Velocities.allocate(n);
    side2Velocities.allocate(n);
    const float k = t1 > t0 ? 1.0f / (t1 - t0) : 0.0f;
    // The velocity must be taken before base is overwritten, because it needs the value at t0. A
    // coordinate of 2 at 0.5 and 3 at 1 gets velocity 2 and base 1.
    auto toMotion = [&](SharedArray<Vector>& base, const SharedArray<Vector>& end, SharedArray<Vector>& vel) {
      for (int g = 0; g < n; g++) {
        vel[g] = (end[g] - base[g]) * k;
        base[g] = base[g] - vel[g] * t0;
      }
    };
    toMotion(points, q, pointVelocities);
    toMotion(side1, r1, side1Velocities);
    toMotion(side2, r2, side2Velocities);
  }
  for (int s = 0; s < strandCount; s++) {
    const int d = data0.firstVertex[s];
    const int id = firstStrandId + s;
    if constexpr (M::moving) {
      MovingHairStrand* strand = strands.addMovingHairStrand(this, id);
      strand->init(this, t0, points.at(d), side1.at(d), side2.at(d), t1, pointVelocities.at(d),
                   side1Velocities.at(d), side2Velocities.at(d));
      raycaster->registerPrimitive(index, strand, this, id);
    } else {
      StaticHairStrand* strand = strands.addStaticHairStrand(this, id);
      strand->init(this, points.at(d), side1.at(d), side2.at(d));
      raycaster->registerPrimitive(index, strand, this, id);
    }
  }
  return expandedBytes();
}

// Strands are unregistered while the list is still linked, then freed, and only then are their
// arrays released. Without a raycaster the unregistering is skipped.
template <class M>
int64_t MayaHairPrimitive<M>::collapseChildren(Raycaster* raycaster, int index) {
  if (!expanded()) return 0;
  if (raycaster)
    for (GenericPrimitive* s = strands.head; s; s = HairStrandList::nextOf(s)) raycaster->unregisterPrimitive(index, s);
  strands.freeAll();
  points.release();
  side1.release();
  side2.release();
  pointVelocities.release();
  side1Velocities.release();
  side2Velocities.release();
  return expandedBytes();
}

// An identifier outside this primitive's range, or any asked for before the first expansion,
// yields 0.
template <class M>
int MayaHairPrimitive<M>::getVertexCount(int strandId) {
  const int s = strandId - firstStrandId;
  return firstStrandId >= 0 && s >= 0 && s < data0.strandCount() ? data0.vertexCounts[s] : 0;
}

template <class M>
void MayaHairPrimitive<M>::getSideTables(const float** cosines, const float** sines) {
  *cosines = tables ? tables->cosTable : nullptr;
  *sines = tables ? tables->sinTable : nullptr;
}

template <class M>
void* MayaHairPrimitive<M>::getRegistration(const RayRecord&) {
  return instance->registration;
}

// Blends the two world positions linearly, the same straight path the strands follow, without
// clamping time to the interval. When data1 equals data0, any remaining movement comes from the
// transforms alone.
template <class M>
Vector MayaHairPrimitive<M>::worldPoint(int g, float time) const {
  const Vector w0 = place(sampleIndex, data0.vertices[g]);
  if constexpr (!M::moving) {
    return w0;
  } else {
    const Vector w1 = place(sampleIndex + 1, data1.vertices[g]);
    const float w = t1 > t0 ? (time - t0) / (t1 - t0) : 0.0f;
    return w0 + (w1 - w0) * w;
  }
}

// Measured per unit of normalised time, like the velocities expandChildren stores.
template <class M>
Vector MayaHairPrimitive<M>::pointVelocity(int g) const {
  if constexpr (!M::moving) {
    return Vector(0, 0, 0);
  } else {
    const float k = t1 > t0 ? 1.0f / (t1 - t0) : 0.0f;
    return (place(sampleIndex + 1, data1.vertices[g]) - place(sampleIndex, data0.vertices[g])) * k;
  }
}

template <class M>
int MayaHairPrimitive<M>::setupHit(const RayRecord& hit, IntersectionData& info) {
  auto* segment = dynamic_cast<HairSegmentLine<M>*>(hit.hit.primitive);
  // Hits on another primitive's segments are refused before anything is written, so info stays
  // untouched when 0 is returned.
  if (!segment || segment->owner == nullptr || segment->strand().owner != this) return 0;
  const int strand = int(hit.hit.surfaceTag) - firstStrandId;
  if (strand < 0 || strand >= data0.strandCount()) return 0;
  info.primitive = hit.hit.primitive;
  info.hitValue = double(hit.hit.surfaceTag);
  info.shadeData = shadeData.get();
  info.shadeInstance = shadeInstance.get();
  info.shadeDataBase = shadeData.get();
  info.handle = instance->registration;
  info.extra = nullptr;
  const double t = hit.hit.distance;
  info.distance = t;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  Vector n;
  segment->getNormal(&n, hit);
  info.normal = n;
  info.gnormal = segment->getGNormal(hit);
  // The parameter along the segment and its vertex index (exact as a float).
  info.bary = Vector(segment->hitParameter(hit), float(segment->vertexIndex()), 0);
  info.faceIndex = strand;
  // A hair has no base triangle, so the corner and edge fields are zeroed.
  info.p0 = info.e1 = info.e2 = Vector(0, 0, 0);
  return 1;
}

// Records are written at the ray's own index, not packed: indices 4 and 1 fill values[4] and
// values[1]. Null indices mean the first count rays, and the result counts the accepted hits.
template <class M>
int MayaHairPrimitive<M>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) {
    const int r = indices ? indices[i] : i;
    filled += setupHit(rays[r], values[r]);
  }
  return filled;
}

template class MayaHairPrimitive<StaticHairMotion>;
template class MayaHairPrimitive<MovingHairMotion>;

}  // namespace TUtils
