/*
 * Intersects rays with a box in the box's own space and fills in the shading data of the hits. The
 * root's setup derives the texture mapping and world bounds and sets up the leaf, which
 * expandChildren registers with the ray caster. The leaf's intersect writes distance, hit kind and
 * id into the ray, and the root's setupHit reads them back. On a volumetric box, intersect reads
 * the stamp table that getNormal writes, so the normal of an inside hit must be fetched before the
 * ray is continued.
 */
#include "geometry/box/BoxPrimitive.h"

#include "framework/BaseInstance.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// A finite limit in place of infinity: for an origin lying in a face plane, infinity times 0 would
// give NaN in the slab test.
constexpr double boxFar = 1e18;

// t's inverse (cofactors over the determinant; offset -inverse * offset).
// A singular matrix gives zeros.
template <class T>
T invertByCofactors(const T& t, double det) {
  T r;
  const Matrix c = cofactorMatrix(t.m);
  const float s = det != 0 ? float(1.0 / det) : 0.0f;
  // Matrix takes columns, so handing it the cofactor rows does the transposing an inverse needs.
  r.m = Matrix(c.row(0) * s, c.row(1) * s, c.row(2) * s);
  const Vector o(float(t.offs.x), float(t.offs.y), float(t.offs.z));
  const Vector io = r.m * o;
  if constexpr (requires { r.offs.toVector(); })
    r.offs = TracePoint(-io.x, -io.y, -io.z);
  else
    r.offs = -io;
  return r;
}

void clipBox(const StaticBox& b, int dim, float x, StaticBox& left, StaticBox& right) {
  left = right = b;
  // A plane outside the box never enlarges a half. For an extent of 0 to 2 and x = 5, left stays 0
  // to 2 and right becomes the inverted 5 to 2.
  left.pmax[dim] = std::min(left.pmax[dim], x);
  right.pmin[dim] = std::max(right.pmin[dim], x);
}

}  // namespace

// --- shade data --------------------------------------------------------------

PluginInterface* BoxShadeData::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  return BaseShadeData::getInterface(id);
}

Vector BoxShadeData::getUVWcoords(const TeskContext& context, int) {
  return place(mapping, context.rayresult.hitPoint.toVector());
}

Transform BoxShadeData::getLocalUVWTransform(const TeskContext& context, int channel) {
  // The offset is the coordinate at the hit point, not the mapping's own offset.
  return Transform(mapping.m, getUVWcoords(context, channel));
}

// --- the box -----------------------------------------------------------------

void BoxPrimitive::setup(const Transform& world, const StaticBox& local, const StaticBox& worldBounds, int threads,
                         int volumetric) {
  localBox = local;
  bounds = worldBounds;
  toWorld = world;
  isVolumetric = volumetric;
  const double det = float(world.m.determinant());
  toBox = invertByCofactors(world, det);
  normalMatrix = cofactorMatrix(world.m);
  // Cofactor columns point inward under a mirroring transform. With x scaled by -1, column 0 is
  // (1, 0, 0), yet the box's +x face looks to world -x; the negation puts that right.
  if (det < 0) normalMatrix = Matrix(-normalMatrix[0], -normalMatrix[1], -normalMatrix[2]);
  if (!insideStamps.hasTables()) insideStamps.init(threads);
  // The tables are kept between set-ups, so old stamps must go, or a serial that comes up again
  // would be refused its inside hit.
  insideStamps.clearStamps();
}

void BoxPrimitive::split(int dim, float position, StaticBox& left, StaticBox& right) {
  clipBox(bounds, dim, position, left, right);
}

int BoxPrimitive::intersect(RayRecord& ray) {
  // Deliberately not normalised: t then means the same in box space and along the world ray, and
  // can be compared with the ray's limits directly.
  const Vector dir = toBox.m * Vector(ray.direction[0], ray.direction[1], ray.direction[2]);
  double o[3];
  for (int a = 0; a < 3; a++)
    o[a] = double(toBox.m[0][a]) * ray.origin[0] + double(toBox.m[1][a]) * ray.origin[1] +
           double(toBox.m[2][a]) * ray.origin[2] + double(toBox.offs[a]);
  double tNear = -boxFar, tFar = double(float(boxFar));
  for (int a = 0; a < 3; a++) {
    // signbit also tells -0 from +0, which keeps the plane choice in step with the sign of inv.
    // For a parallel ray with planes at -1 and 1, origin 0 gives -1e18 and 1e18, no limit at all;
    // origin 3 gives -4e18 and -2e18, so tFar drops below tNear and the ray misses.
    const bool negative = std::signbit(dir[a]);
    const double inv = dir[a] == 0 ? (negative ? -boxFar : boxFar) : std::clamp(1.0 / double(dir[a]), -boxFar, boxFar);
    const double nearPlane = negative ? localBox.pmax[a] : localBox.pmin[a];
    const double farPlane = negative ? localBox.pmin[a] : localBox.pmax[a];
    tNear = std::max(tNear, inv * (nearPlane - o[a]));
    tFar = std::min(tFar, inv * (farPlane - o[a]));
  }
  const double tmin = ray.testStart, tmax = ray.testEnd, nearest = ray.hit.distance;
  // The slack of 2^-20 keeps rays that graze an edge from being lost to rounding: a tFar of 100
  // still passes with tNear about 0.0001 beyond it. Written as a negation, the test also rejects
  // NaN.
  if (!(tFar * (1 + std::ldexp(1.0, -20)) >= tNear) || tFar < tmin || tNear > tmax) return 0;
  const bool skipped = ray.skipTag == int64_t(id);
  double t;
  int kind;
  if (tNear > ray.minDistance && !skipped) {
    // An entry outside the range is a miss; the exit is not tried in its place.
    if (!(tmin <= tNear && tNear < tmax && tNear < nearest)) return 0;
    t = tNear;
    kind = boxEntry;
  } else {
    const TeskContext* rc = ray.context;
    bool inside = false;
    if (isVolumetric && rc && rc->rayDepth == 0 && !skipped && tmin <= 0 && tmax > 0 && nearest > 0) {
      const CacheTable<LightStampEntry>* table = insideStamps.table(rc->threadIndex);
      // The active flag keeps an empty entry {0, 0} from matching a trace whose serial is 0.
      const bool given = table && rc->rayDepth < table->count() &&
                         (*table)[rc->rayDepth].stamp == int(rc->traceSerial) && (*table)[rc->rayDepth].active;
      inside = !given;
    }
    if (inside) {
      t = 0;
      kind = boxInside;
    } else {
      if (!(tmin < tFar && tFar < tmax && tFar < nearest)) return 0;
      t = tFar;
      kind = boxExit;
    }
  }
  // The ray is written only from here on, so a return of 0 leaves an earlier hit intact.
  ray.hit.distance = t;
  ray.hit.primitive = this;
  ray.hit.coords[0] = float(kind);
  ray.hit.coords[1] = ray.hit.coords[2] = 0;
  ray.hit.surfaceTag = id;
  return 1;
}

Vector BoxPrimitive::faceNormal(const TracePoint& p) const {
  double q[3];
  for (int a = 0; a < 3; a++) {
    // Dividing by the half size puts the faces at -1 and 1, which assumes a box centred on its own
    // origin. With half sizes (0.5, 1, 1.5), the point (0.5, 0.6, 0.9) becomes (1, 0.6, 0.6) and
    // picks x, though z is largest before the division.
    const double half = 0.5 * (double(localBox.pmax[a]) - double(localBox.pmin[a]));
    q[a] = (double(toBox.m[0][a]) * p.x + double(toBox.m[1][a]) * p.y + double(toBox.m[2][a]) * p.z +
            double(toBox.offs[a])) /
           half;
  }
  const double ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]);
  const int face = (ax > ay && ax > az) ? 0 : (ay > az && ax < ay) ? 1 : 2;
  return q[face] < 0 ? -normalMatrix[face] : normalMatrix[face];
}

Vector BoxPrimitive::getGNormal(const RayRecord& ray) const {
  if (int(ray.hit.coords[0]) == boxInside)
    return Vector(-ray.direction[0], -ray.direction[1], -ray.direction[2]);
  const double t = ray.hit.distance;
  return faceNormal(TracePoint(ray.origin[0] + t * ray.direction[0], ray.origin[1] + t * ray.direction[1],
                               ray.origin[2] + t * ray.direction[2]));
}

Vector* BoxPrimitive::getNormal(Vector* result, const RayRecord& ray) {
  const TeskContext* rc = ray.context;
  if (int(ray.hit.coords[0]) == boxInside && rc && rc->rayDepth >= 0) {
    // The ray going on behind this hit, under the same trace serial, is
    // given the exit face.
    if (CacheTable<LightStampEntry>* table = insideStamps.table(rc->threadIndex)) {
      const int d = rc->rayDepth, old = table->count();
      if (d >= old) {
        table->setCount(d + 1);
        // Entries gained by growing start inactive, so skipped depths do not count as stamped.
        for (int i = old; i <= d; i++) (*table)[i] = LightStampEntry{0, 0};
      }
      (*table)[d] = LightStampEntry{int(rc->traceSerial), 1};
    }
  }
  *result = getGNormal(ray);
  return result;
}

// --- the root ----------------------------------------------------------------

BoxRootPrimitive::BoxRootPrimitive(BaseInstance* instance)
    : shadeData(instance), shadeInstance(0, instance), instance(instance) {
  this->expansionLink = static_cast<PrimitiveExpander*>(this);
}

void BoxRootPrimitive::setup(const TraceTransform& world, const StaticBox& local, TeskRenderer* renderer,
                             int isVolumetric) {
  const TraceTransform inv = invertByCofactors(world, world.m.determinant());
  shadeData.mapping.m = Matrix(inv.m[0] * 0.01f, inv.m[1] * 0.01f, inv.m[2] * 0.01f);
  shadeData.mapping.offs = TracePoint(inv.offs.x * 0.01, inv.offs.y * 0.01, inv.offs.z * 0.01);
  const Transform T = toTransform(world);
  // Starts afresh, or corners of the previous set-up would remain in the bounds.
  bounds = StaticBox();
  // Each bit of c picks pmax or pmin on one axis: c = 5 takes pmax.x, pmin.y and pmax.z.
  for (int c = 0; c < 8; c++)
    bounds.addPoint(T.transformPoint(
        Vector(c & 1 ? local.pmax.x : local.pmin.x, c & 2 ? local.pmax.y : local.pmin.y, c & 4 ? local.pmax.z : local.pmin.z)));
  box.setup(T, local, bounds, rendererThreadCount(renderer), isVolumetric);
  boxId = -1;
}

void BoxRootPrimitive::split(int dim, float position, StaticBox& left, StaticBox& right) {
  clipBox(bounds, dim, position, left, right);
}

int64_t BoxRootPrimitive::expandChildren(Raycaster* raycaster, int index) {
  if (!raycaster) return 0;
  // Reserved once per set-up; collapsing keeps the id, so a later expansion registers the leaf
  // under the same one.
  if (boxId == -1) boxId = raycaster->reserveIds(1);
  raycaster->registerPrimitive(index, &box, this, boxId);
  return 0;
}

int64_t BoxRootPrimitive::collapseChildren(Raycaster* raycaster, int index) {
  if (raycaster) raycaster->unregisterPrimitive(index, &box);
  return 0;
}

void* BoxRootPrimitive::getRegistration(const RayRecord&) { return instance->registration; }

int BoxRootPrimitive::setupHit(const RayRecord& hit, IntersectionData& info) {
  if (hit.hit.primitive != &box) return 0;
  info.primitive = &box;
  info.shadeData = &shadeData;
  info.shadeInstance = &shadeInstance;
  info.shadeDataBase = &shadeData;
  info.handle = instance->registration;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  const double t = hit.hit.distance;
  info.distance = t;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  Vector n;
  // Must be getNormal and not getGNormal, since only the former stamps an inside hit.
  box.getNormal(&n, hit);
  info.normal = info.gnormal = n;
  info.faceIndex = 0;
  info.bary = info.p0 = info.e1 = info.e2 = Vector(0, 0, 0);
  return 1;
}

int BoxRootPrimitive::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) {
    const int r = indices ? indices[i] : i;
    // Results stay at the ray's own index and are not packed: indices {4, 7} fill values[4] and
    // values[7].
    filled += setupHit(rays[r], values[r]);
  }
  return filled;
}

}  // namespace TUtils
