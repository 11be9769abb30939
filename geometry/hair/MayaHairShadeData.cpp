/*
 * Answers shading queries at a hair hit by turning the ray result into one segment of a strand and
 * interpolating vertex data along it. Queries that read vertex data first go through locateHairHit
 * and fall back to a fixed value when it reports no valid segment. Colours come from hairData,
 * while positions and velocities are asked of points, which may be null. Nothing is cached, so
 * each query locates the hit again.
 */
#include "geometry/hair/MayaHairShadeData.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

namespace {

template <class T>
T blend(const T& a, const T& b, float p) {
  return a * (1 - p) + b * p;
}

Vector unit(const Vector& v) {
  const float l = v.length();
  // Vectors shorter than 1e-6 come back undivided, so coincident strand points give a near-zero
  // direction instead of a division by zero.
  return l >= 1e-6f ? v / l : v;
}

}  // namespace

HairHitLocation locateHairHit(const HairData& data, const TeskContext& context) {
  HairHitLocation h;
  h.strand = context.rayresult.faceIndex;
  h.vertex = int(context.rayresult.bary.y);
  h.parameter = context.rayresult.bary.x;
  // This check must precede the reads of vertexCounts and firstVertex. An early return still
  // leaves the raw indices and parameter filled in.
  if (h.strand < 0 || h.strand >= data.strandCount()) return h;
  h.count = data.vertexCounts[h.strand];
  // A segment needs its end vertex too: a strand of 5 vertices accepts 0 to 3, and one of 0 or 1
  // vertices accepts none. Callers rely on this to read global + 1 without leaving the strand.
  if (h.vertex < 0 || h.vertex + 1 >= h.count) return h;
  h.global = data.firstVertex[h.strand] + h.vertex;
  h.valid = true;
  return h;
}

PluginInterface* MayaHairShadeData::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAYA_HAIR_DATA) return static_cast<TeskMayaHairDataInterface*>(this);
  if (id == EXT_TESK_FUR_SAMPLING) return static_cast<TeskFurSamplingInterface*>(this);
  if (id == EXT_TESK_GENERIC_HAIR_SAMPLING) return static_cast<TeskGenericHairSamplingInterface*>(this);
  return BaseShadeData::getInterface(id);
}

Color MayaHairShadeData::getColor(const TeskContext& context) {
  const HairHitLocation h = locateHairHit(hairData, context);
  if (!h.valid) return Color(1, 1, 1);
  return blend(hairData.colorAt(h.global), hairData.colorAt(h.global + 1), h.parameter);
}

Color MayaHairShadeData::getIncandescence(const TeskContext& context) {
  const HairHitLocation h = locateHairHit(hairData, context);
  if (!h.valid) return Color(0, 0, 0);
  return blend(hairData.incandescenceAt(h.global), hairData.incandescenceAt(h.global + 1), h.parameter);
}

Color MayaHairShadeData::getTransparency(const TeskContext& context) {
  const HairHitLocation h = locateHairHit(hairData, context);
  // An empty transparency array means one uniform value for the whole hair, so it must be tested
  // before indexing.
  if (!h.valid || hairData.transparency.empty()) return hairData.uniformTransparency;
  return blend(hairData.transparencyAt(h.global), hairData.transparencyAt(h.global + 1), h.parameter);
}

Vector MayaHairShadeData::direction(const TeskContext& context) const {
  const HairHitLocation h = locateHairHit(hairData, context);
  if (!h.valid || !points) return Vector(0, 0, 0);
  const float t = float(context.rayTime);
  const Vector p0 = points->worldPoint(h.global, t), p1 = points->worldPoint(h.global + 1, t);
  const Vector d1 = unit(p1 - p0);
  // The first segment has no incoming neighbour, so its direction stays constant.
  if (h.vertex == 0) return d1;
  const Vector d0 = unit(p0 - points->worldPoint(h.global - 1, t));
  // Parameter 0 gives the previous segment's direction and 1 this segment's own, so the direction
  // stays continuous across joints. Halfway between (1,0,0) and (0,1,0) the sum (0.5,0.5,0) is
  // rescaled to about (0.707,0.707,0).
  return unit(d0 + (d1 - d0) * h.parameter);
}

void MayaHairShadeData::getHairData(const TeskContext& context, MayaHairRecord& record) {
  const Color c = getColor(context), tr = getTransparency(context);
  record.color = Vector(c.r, c.g, c.b);
  record.transparency = Vector(tr.r, tr.g, tr.b);
  record.direction = direction(context);
}

float MayaHairShadeData::getStrandPosition(const TeskContext& context) {
  const HairHitLocation h = locateHairHit(hairData, context);
  if (!h.valid) return 0;
  // A valid hit has count of at least 2, so the divisor is never zero. With 5 vertices, vertex 2
  // and parameter 0.5 give 2.5 / 4 = 0.625.
  return (float(h.vertex) + h.parameter) / float(h.count - 1);
}

void MayaHairShadeData::getStrandIndex(const TeskContext& context, int& strand) {
  strand = context.rayresult.faceIndex;
}

void MayaHairShadeData::getVertexIndex(const TeskContext& context, int& vertex) {
  vertex = int(context.rayresult.bary.y);
}

void MayaHairShadeData::getSampleLocation(const TeskContext& context, int& vertex, float& parameter) {
  const HairHitLocation h = locateHairHit(hairData, context);
  // This index counts over all strands, unlike getVertexIndex, which counts within one; -1 marks
  // an invalid hit.
  vertex = h.valid ? h.global : -1;
  parameter = h.parameter;
}

template <int Moving>
Vector MayaHairShadeInstance<Moving>::getVelocity(const TeskContext& context) {
  if (!Moving || !points) return Vector(0, 0, 0);
  const HairHitLocation h = locateHairHit(hairData, context);
  if (!h.valid) return Vector(0, 0, 0);
  return blend(points->pointVelocity(h.global), points->pointVelocity(h.global + 1), h.parameter);
}

// getVelocity is defined in this source file, so another value of Moving needs its own
// instantiation here to link.
template class MayaHairShadeInstance<0>;
template class MayaHairShadeInstance<1>;

}  // namespace TUtils
