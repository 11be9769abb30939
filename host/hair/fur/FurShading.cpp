/*
 * Carries a fur hit between world and object space and answers its texture vertices and hair
 * tangent. The instance's place must run first each frame: it stores both meshes' transforms and
 * their inverses, which the conversions then blend by weight, the ray's place between the two mesh
 * times. The data treat the hit primitive as a hair segment to find where along the hair the ray
 * struck, and take W and the tangent from that.
 */
#include "host/hair/fur/FurShading.h"

#include "geometry/hair/FurShadeData.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "geometry/hairstrands/HairStrand.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>
#include <type_traits>

using TUtils::HairSegmentLine;
using TUtils::Matrix;
using TUtils::MayaHairRecord;
using TUtils::MovingHairMotion;
using TUtils::StaticHairMotion;
using TUtils::StaticTransformedMesh;
using TUtils::TeskContext;
using TUtils::TraceTransform;
using TUtils::TracePoint;
using TUtils::Transform;
using TUtils::Vector;

namespace {

constexpr float tangentEpsilon = 1e-12f;

template <int Moving>
using Segment = HairSegmentLine<std::conditional_t<Moving != 0, MovingHairMotion, StaticHairMotion>>;

template <int Moving>
const Segment<Moving>* hitSegment(const TeskContext& context) {
  return dynamic_cast<const Segment<Moving>*>(context.rayresult.hitPrimitive);
}

// A transform that cannot be inverted, such as one scaled to zero along an axis, answers identity,
// so the conversions to object space then leave points where they are.
TraceTransform inverseTransform(const TraceTransform& t) {
  Transform inverse(Matrix::identity(), Vector(0, 0, 0));
  if (!Transform(t.m, t.offs.toVector()).tryInverse(inverse)) return TraceTransform{Matrix::identity(), TracePoint()};
  return TraceTransform(inverse);
}

Vector tangentUnit(const Vector& v) {
  const float len = v.length();
  return len > tangentEpsilon ? v / len : v;
}

}  // namespace

template <int Moving>
void FurShadeInstance<Moving>::place(const StaticTransformedMesh* a, const StaticTransformedMesh* b,
                                     const StaticTransformedMesh* reference, float ta, float tb,
                                     const TracePoint& offset) {
  meshA = a;
  // With one mesh both ends are the same, so a blend gives that mesh's answer whatever the weight;
  // it also lets getVelocity test meshA alone.
  meshB = b ? b : a;
  timeA = ta;
  timeB = tb;
  const TraceTransform identity{Matrix::identity(), TracePoint()};
  toWorld[0] = a ? TUtils::coreTransform(a->tm, offset) : identity;
  toWorld[1] = meshB ? TUtils::coreTransform(meshB->tm, offset) : identity;
  toObject[0] = inverseTransform(toWorld[0]);
  toObject[1] = inverseTransform(toWorld[1]);
  referenceToWorld = reference ? TUtils::coreTransform(reference->tm, offset) : toWorld[0];
  base = a ? TUtils::coreTransform(a->baseTM, offset) : identity;
}

// Equal times answer 0 instead of dividing by zero. With times 0.25 and 0.75 a ray at 0.5 gives
// 0.5; the result is not clamped, so a ray time outside the interval extrapolates.
template <int Moving>
float FurShadeInstance<Moving>::weight(const TeskContext& context) const {
  if (!Moving || !(timeB != timeA)) return 0;
  return (float(context.rayTime) - timeA) / (timeB - timeA);
}

template <int Moving>
Vector FurShadeInstance<Moving>::worldToObjectPoint(const TeskContext& context, const Vector& p) {
  const float w = weight(context);
  return TUtils::place(toObject[0], p) * (1 - w) + TUtils::place(toObject[1], p) * w;
}

// Only the matrix is applied, since a direction must not pick up the transform's offset.
template <int Moving>
Vector FurShadeInstance<Moving>::worldToObjectVector(const TeskContext& context, const Vector& v) {
  const float w = weight(context);
  return (toObject[0].m * v) * (1 - w) + (toObject[1].m * v) * w;
}

template <int Moving>
Vector FurShadeInstance<Moving>::objectToWorldPoint(const TeskContext& context, const Vector& p) {
  const float w = weight(context);
  return TUtils::place(toWorld[0], p) * (1 - w) + TUtils::place(toWorld[1], p) * w;
}

template <int Moving>
Vector FurShadeInstance<Moving>::objectToWorldVector(const TeskContext& context, const Vector& v) {
  const float w = weight(context);
  return (toWorld[0].m * v) * (1 - w) + (toWorld[1].m * v) * w;
}

template <int Moving>
Vector FurShadeInstance<Moving>::getLocalHitPoint(const TeskContext& context) {
  return worldToObjectPoint(context, context.rayresult.hitPoint.toVector());
}

template <int Moving>
Vector FurShadeInstance<Moving>::getVelocity(const TeskContext& context) {
  if (!meshA) return Vector(0, 0, 0);
  const int f = context.rayresult.faceIndex;
  const Vector& b = context.rayresult.bary;
  const Point3 a = meshA->getVelocity(f, Point3(b.x, b.y, b.z));
  const Point3 e = meshB->getVelocity(f, Point3(b.x, b.y, b.z));
  const float w = weight(context);
  return Vector(a.x, a.y, a.z) * (1 - w) + Vector(e.x, e.y, e.z) * w;
}

template <int Moving>
Vector FurShadeInstance<Moving>::getBasePoint(const TeskContext& context, int inWorld) {
  Vector world;
  if (!TUtils::furHitPoint<Moving>(context, world)) return TUtils::ShadeInstance<Moving>::getBasePoint(context, inWorld);
  if (inWorld == 1 && !Moving) return world;
  // The hit goes back to object space at the ray's own time, then out through one fixed transform,
  // so the base point leaves out the mesh transform's movement within the interval.
  const Vector local = worldToObjectPoint(context, world);
  return TUtils::place(inWorld == 1 ? referenceToWorld : base, local);
}

template <int Moving>
PluginInterface* FurShadeData<Moving>::getInterface(PluginInterfaceId id) {
  if (id == TUtils::EXT_MAYA_HAIR_DATA) return static_cast<TUtils::TeskMayaHairDataInterface*>(this);
  return DefaultShadeData::getInterface(id);
}

template <int Moving>
void FurShadeData<Moving>::shade(TeskContext& context) {
  context.hitFlags |= TUtils::hitFlagFur;
  DefaultShadeData::shade(context);
}

template <int Moving>
bool FurShadeData<Moving>::getFaceTexVerts(const TeskContext& context, int channel, Vector tv[3]) {
  Point3 t[3];
  const bool has = mesh && mesh->info && mesh->info->getTexCoords(t, channel, context.rayresult.faceIndex, instance ? int(instance->flags & 0x20) : 0);
  for (int k = 0; k < 3; k++) tv[k] = has ? Vector(t[k].x, t[k].y, t[k].z) : Vector(0, 0, 0);
  // For the W channel the answer is true even when the mesh has no texture vertices there: u and v
  // are then 0 and only W carries a value.
  if (!generateW || channel != wChannel) return has;
  // Every point of the root's face reads the hit's place along its hair.
  const auto* segment = hitSegment<Moving>(context);
  const float w = segment ? std::clamp(segment->strandPosition(context.rayresult.hitParameter), 0.0f, 1.0f) : 0.0f;
  for (int k = 0; k < 3; k++) tv[k].z = w;
  return true;
}

template <int Moving>
void FurShadeData<Moving>::getHairData(const TeskContext& context, MayaHairRecord& record) {
  const auto* segment = hitSegment<Moving>(context);
  if (!segment) return;
  const auto& strand = segment->strand();
  const int n = strand.vertexCount();
  const int k = segment->vertexIndex();
  if (n < 2 || k < 0 || k + 1 >= n) return;
  const float time = Moving ? float(context.rayTime) : 0.0f;
  // The four knots around the segment, at the ray's time.
  Vector p[4];
  // For n = 5 and k = 2 the window is knots 1 to 4 with k at 1; for k = 0 it is knots 0 to 2 with
  // k at 0. The segment touches an end of the window only where it touches that end of the hair,
  // so furHairTangent still picks the right one-sided differences.
  const int first = std::max(0, k - 1), last = std::min(n - 1, k + 2);
  for (int i = first; i <= last; i++) p[i - first] = strand.arrays.at(i, time).p;
  record.direction = furHairTangent(p, last - first + 1, k - first, context.rayresult.hitParameter);
}

Vector furHairTangent(const Vector* p, int n, int k, float t) {
  if (n < 2 || k < 0 || k + 1 >= n) return Vector(0, 0, 0);
  const Vector a = tangentUnit(k == 0 ? p[k + 1] - p[k] : p[k + 1] - p[k - 1]);
  // This is also the start tangent of segment k + 1, so the direction does not jump at a knot. For
  // knots (0,0,0), (1,0,0), (1,1,0) with k = 0 and t = 0.5, a is (1,0,0), b is (0.707,0.707,0) and
  // the blend is (0.854,0.354,0), about 0.92 long.
  const Vector b = tangentUnit(k + 1 == n - 1 ? p[k + 1] - p[k] : p[k + 2] - p[k]);
  return a * (1 - t) + b * t;
}

template class FurShadeInstance<0>;
template class FurShadeInstance<1>;
template class FurShadeData<0>;
template class FurShadeData<1>;
