// The keyframe's answers for hits on its triangles: the hit record with the
// exact surface normal at the hit's parameters, and the shading queries
// (uvw and its basis, reference point, primary visibility).
#include "geometry/nurbs/GeomStaticNURBS.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

#include <cmath>

namespace TUtils {

namespace {

bool isFiniteVector(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Cross product with double intermediates. Each component is a difference of products that nearly
// cancel when the vectors are almost parallel, where float products would lose the remaining
// digits; only the result is rounded to float.
Vector crossd(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

}  // namespace

// Null for a face outside the table; the callers turn that into no hit or a zero uvw.
const NurbsTriangleParams* StaticNurbsInstanceKeyframe::ownParams(int face) const {
  if (face < 0 || size_t(face) >= params.size()) return nullptr;
  return &params[size_t(face)];
}

namespace {

// Weights the corner parameters by the barycentric coordinates: corner u values 0, 1, 1 with
// weights 0.5, 0.25, 0.25 give u = 0.5. On false, u and v stay unset, so the result must be tested
// first.
bool blendParameters(const NurbsTriangleParams* p, const Vector& bary, double& u, double& v) {
  if (!p) return false;
  u = bary.x * p->u[0] + bary.y * p->u[1] + bary.z * p->u[2];
  v = bary.x * p->v[0] + bary.y * p->v[1] + bary.z * p->v[2];
  return true;
}

}  // namespace

bool StaticNurbsInstanceKeyframe::hitParameters(int face, const Vector& bary, double& u, double& v) const {
  return blendParameters(ownParams(face), bary, u, v);
}

// The rows are the reciprocal basis of Su, Sv and N, so multiplying a small step along the surface
// by the matrix gives its change in scaled u and v. With Su = (2, 0, 0), Sv = (0, 4, 0), N = (0,
// 0, 1) and uScale 1, d is 8 and row 0 is (0.5, 0, 0): a step of 2 along x changes u by 1.
Matrix StaticNurbsInstanceKeyframe::uvwBasis(const Vector& Su, const Vector& Sv, const Vector& N) const {
  const Vector n = crossd(Su, Sv);
  const double d = dotd(n, N);
  // Parallel or vanishing derivatives make d zero, and dividing by it would fill the matrix with
  // infinities or NaN.
  if (d == 0 || !std::isfinite(d)) return Matrix::zero();
  Matrix m;
  m.setRow(0, crossd(Sv, N) * float(uScale / d));
  m.setRow(1, crossd(N, Su) * float(vScale / d));
  m.setRow(2, n * float(1 / d));
  return m;
}

Vector StaticNurbsInstanceKeyframe::cornerAt(int face, int k, float f) const {
  // Nine floats per face, three per corner: corner 1 of face 2 starts at 2 * 9 + 1 * 3 = 21. The
  // second table has the same layout and is read only when moving.
  const float* a = &corners0[size_t(face) * 9 + size_t(k) * 3];
  const Vector p(a[0], a[1], a[2]);
  if (!moving) return p;
  const float* b = &corners1[size_t(face) * 9 + size_t(k) * 3];
  return p * (1 - f) + Vector(b[0], b[1], b[2]) * f;
}

int StaticNurbsInstanceKeyframe::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* primitive = hit.hit.primitive;
  if (!primitive) return 0;
  const int face = primitive->id - baseId;
  const NurbsTriangleParams* p = ownParams(face);
  if (!p) return 0;
  // The ray's place between the two end times: t0 = 0, t1 = 2 and ray time 0.5 give 0.25. Equal
  // times would divide by zero, so they use the first end.
  const float f = moving && t1 > t0 ? (hit.time - t0) / (t1 - t0) : 0.0f;
  const Vector corners[3] = {cornerAt(face, 0, f), cornerAt(face, 1, f), cornerAt(face, 2, f)};
  return fillHitRecord(hit, info, face, p, corners, this);
}

// Parameters, corners and shade data come from the caller rather than from this keyframe's tables.
// Nothing is written to `info` before the tests pass, so a return of 0 leaves the record as it
// was.
int StaticNurbsInstanceKeyframe::fillHitRecord(const RayRecord& hit, IntersectionData& info, int face,
                                               const NurbsTriangleParams* p, const Vector (&corners)[3],
                                               BaseShadeData* shadeData) {
  GenericPrimitive* primitive = hit.hit.primitive;
  const Vector bary(hit.hit.coords[0], hit.hit.coords[1], hit.hit.coords[2]);
  double u, v;
  if (!primitive || !blendParameters(p, bary, u, v)) return 0;
  info.primitive = primitive;
  info.shadeData = shadeData;
  info.shadeInstance = getShadeInstance(hit);
  info.shadeDataBase = shadeData;
  info.volume = nullptr;
  info.handle = instance.registration;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  const double t = hit.hit.distance;
  info.distance = t;
  // The point lies on the flat triangle, along the ray, while the normal below may come from the
  // curved surface.
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  info.bary = bary;
  info.faceIndex = face;
  // The same sign is applied to both normals, so flipping keeps them consistent with each other.
  info.gnormal = primitive->getGNormal(hit) * normalSign;
  // The exact normal where the evaluator of the ray's thread tells it;
  // the triangle's own at a pole, where the surface has none.
  info.normal = info.gnormal;
  if (int(hit.threadIndex) < instance.threadCount) {
    Vector N, Su, Sv;
    evaluateSurfaceDerivatives(ends[0].evaluators[hit.threadIndex], u, v, N, Su, Sv);
    if (isFiniteVector(N)) info.normal = N * normalSign;
  }
  // One corner and two edges: as the weights sum to 1, the point on the triangle is p0 + bary.y *
  // e1 + bary.z * e2.
  info.p0 = corners[0];
  info.e1 = corners[1] - corners[0];
  info.e2 = corners[2] - corners[0];
  return 1;
}

// Rays and records share an index, so results are not packed: indices {4, 7} fill values[4] and
// values[7]. The return value counts the hits filled, not the entries visited.
int StaticNurbsInstanceKeyframe::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                           int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

TeskShadeInstance* StaticNurbsInstanceKeyframe::getShadeInstance(const RayRecord&) {
  if (moving) return &movingShadeInstance;
  return &staticShadeInstance;
}

void* StaticNurbsInstanceKeyframe::getRegistration(const RayRecord&) { return instance.registration; }

PluginInterface* StaticNurbsInstanceKeyframe::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  // Without a reference patch the request ends in null here and is not passed on to the base
  // class.
  if (id == EXT_REFERENCED_SURFACE) return instance.referencePatch ? static_cast<ReferencedSurface*>(this) : nullptr;
  return BaseShadeData::getInterface(id);
}

int StaticNurbsInstanceKeyframe::getPrimaryVisibility() {
  return plugin.primary_visibility && instance.primaryVisibility ? 1 : 0;
}

// Shifts and scales the parameters: with uStart 2 and uScale 0.25, u = 4 becomes 0.5. The third
// coordinate is always 0.
Vector StaticNurbsInstanceKeyframe::uvwOf(const NurbsTriangleParams* p, const Vector& bary) const {
  double u, v;
  if (!blendParameters(p, bary, u, v)) return Vector(0, 0, 0);
  return Vector((float(u) - uStart) * uScale, (float(v) - vStart) * vScale, 0);
}

Vector StaticNurbsInstanceKeyframe::getUVWcoords(const TeskContext& context, int) {
  return uvwOf(ownParams(context.rayresult.faceIndex), context.rayresult.bary);
}

// The offset is computed on each call; only the matrix, which needs a surface evaluation, goes
// through the cache. Early returns before the lookup succeeds keep the zero matrix.
Transform StaticNurbsInstanceKeyframe::uvwTransformOf(const TeskContext& context, const NurbsTriangleParams* p) {
  Transform out(Matrix::zero(), uvwOf(p, context.rayresult.bary));
  double u, v;
  if (!blendParameters(p, context.rayresult.bary, u, v)) return out;
  CacheTable<NurbsUvwCacheEntry>* table = uvwCaches ? uvwCaches->tableFor(context) : nullptr;
  if (const NurbsUvwCacheEntry* cached = PerThreadCache<NurbsUvwCacheEntry>::lookupIn(table, context)) {
    out.m = cached->basis;
    return out;
  }
  // Evaluators are held per thread, so an index outside their range gets no basis.
  if (context.threadIndex < 0 || context.threadIndex >= instance.threadCount) return out;
  Vector N, Su, Sv;
  evaluateSurfaceDerivatives(ends[0].evaluators[context.threadIndex], u, v, N, Su, Sv);
  out.m = isFiniteVector(N) ? uvwBasis(Su, Sv, N) : Matrix::zero();
  // The zero matrix of a pole is stored as well, not just a usable basis.
  PerThreadCache<NurbsUvwCacheEntry>::storeIn(table, context, {0, out.m});
  return out;
}

Transform StaticNurbsInstanceKeyframe::getLocalUVWTransform(const TeskContext& context, int) {
  return uvwTransformOf(context, ownParams(context.rayresult.faceIndex));
}

Vector StaticNurbsInstanceKeyframe::referencePointOf(const TeskContext& context,
                                                     const std::vector<Vector>& points) const {
  const int face = context.rayresult.faceIndex;
  const Vector& w = context.rayresult.bary;
  // Three points per face: face 4 reads points 12 to 14, so the list needs at least 15. The sign
  // is tested first because a negative face would turn into a huge index. Otherwise the world
  // point stands in.
  if (instance.referencePatch && face >= 0 && 3 * size_t(face) + 2 < points.size()) {
    const Vector* p = &points[3 * size_t(face)];
    return p[0] * w.x + p[1] * w.y + p[2] * w.z;
  }
  return context.rayresult.wpoint;
}

Vector StaticNurbsInstanceKeyframe::getReferencePoint(const TeskContext& context) {
  return referencePointOf(context, referencePoints);
}

}  // namespace TUtils
