// Questions about surface points that no ray found: the point carrying a uvw
// value (inverse mapping), shading an arbitrary surface point, and the shade
// data that point hands to shading.
#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

namespace TUtils {

namespace {

double length2(const Vector& v) { return dotd(v, v); }

// The inverse of m: rows (c1 x c2, c2 x c0, c0 x c1) / det, in double.
Matrix inverseByRows(const Matrix& m) {
  auto cross = [](const Vector& a, const Vector& b, double out[3]) {
    out[0] = double(a.y) * b.z - double(a.z) * b.y;
    out[1] = double(a.z) * b.x - double(a.x) * b.z;
    out[2] = double(a.x) * b.y - double(a.y) * b.x;
  };
  double r0[3], r1[3], r2[3];
  cross(m[1], m[2], r0);
  cross(m[2], m[0], r1);
  cross(m[0], m[1], r2);
  const double det = m[0].x * r0[0] + m[0].y * r0[1] + m[0].z * r0[2];
  Matrix inv;
  inv.setRow(0, Vector(float(r0[0] / det), float(r0[1] / det), float(r0[2] / det)));
  inv.setRow(1, Vector(float(r1[0] / det), float(r1[1] / det), float(r1[2] / det)));
  inv.setRow(2, Vector(float(r2[0] / det), float(r2[1] / det), float(r2[2] / det)));
  return inv;
}

}  // namespace

PluginInterface* MeshShadeData::getInterface(PluginInterfaceId id) {
  if (delegate)
    if (PluginInterface* answer = delegate->getInterface(id)) return answer;
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  return nullptr;
}

Transform MeshShadeData::getLocalUVWTransform(const TeskContext& ctx, int channel) {
  if (!mesh || mesh->getMapChannelIndex(channel) < 0) return Transform::identity();
  // The mesh maps object offsets to uvw offsets; composed with the inverse
  // placement, world offsets.
  return mesh->getUVWTransform(ctx, channel, transform ? inverseByRows(transform->m) : Matrix::identity());
}

Vector MeshShadeData::getUVWcoords(const TeskContext& ctx, int channel) {
  return mesh ? mesh->getUVW(ctx, channel) : Vector(0, 0, 0);
}

bool MeshShadeData::hasMapChannel(const TeskContext&, int channel) {
  return mesh && mesh->getMapChannelIndex(channel) >= 0;
}

float MeshShadeData::getChannelScalar(const TeskContext& ctx, int channel) {
  return mesh ? mesh->getChannelScalar(ctx, channel) : 1.0f;
}

int DefMeshInfo::invertMapping(const Vector& uvw, int channelIndex, IntersectionData& result, const TraceTransform& T,
                               const Matrix& N, float radius) {
  result.clearLeading();
  const int c = getMapChannelIndex(channelIndex);
  if (c < 0) return 0;
  Vector weights;
  const int face = channels[c]->invertMapping(uvw, weights, radius);
  // A uvw face whose mesh face was left out has no surface point.
  if (face < 0 || !isFaceValid(face)) return 0;
  result.faceIndex = face;
  result.bary = weights;
  result.distance = 0;
  result.gnormal = N * getGeometricNormal(face);
  result.normal = N * getNormal(face, weights);
  const Vector p = place(T, getPoint(face, weights));
  result.hitPoint = TracePoint(p);
  const int* f = faces + 3 * face;
  const Vector c0 = place(T, vertices[f[0]]);
  result.p0 = c0;
  result.e1 = place(T, vertices[f[1]]) - c0;
  result.e2 = place(T, vertices[f[2]]) - c0;
  return 1;
}

void DefMeshInfo::shadePoint(TeskContext& ctx, int face, const Vector& bary, int useContextOrigin, int rayType,
                             float rayValue, const TraceTransform& T, const Matrix& N, ShadePointCallback* callback,
                             PluginBase* delegate, TeskShadeInstance* shadeInstance, const Vector* normal,
                             const Vector* position) {
  // A face that was left out (or does not exist) has no surface to shade.
  if (!isFaceValid(face)) return;
  const int* f = faces + 3 * face;
  const Vector c0 = place(T, vertices[f[0]]), c1 = place(T, vertices[f[1]]), c2 = place(T, vertices[f[2]]);
  const Vector p = position ? *position : c0 * bary.x + c1 * bary.y + c2 * bary.z;
  Vector ns, ng;
  if (normal) {
    ns = ng = *normal;
  } else {
    ns = N * getNormal(face, bary);
    ng = N * getGeometricNormal(face);
  }
  if (length2(ns) < 1e-12 && length2(ng) >= 1e-12) ns = ng;
  if (length2(ng) < 1e-12 && length2(ns) >= 1e-12) ng = ns;

  Vector origin, dir;
  if (useContextOrigin) {
    origin = ctx.rayOrigin.toVector();
    dir = normalize(p - origin);
  } else {
    origin = p;
    dir = -ns;
  }
  ctx.clear();
  ctx.setRay(0.0, 0.0, TraceRay(origin, dir), rayType, double(rayValue), 0.0, double(1e18f), nullptr,
             Color{1, 1, 1});
  // A point of its own for the thread's texture caches.
  ctx.shadeStamp = ctx.newShadeStamp();

  MeshShadeData shadeData(&T, this, delegate);
  IntersectionData hit;
  hit.clearLeading();
  hit.shadeInstance = shadeInstance;
  hit.shadeData = &shadeData;
  hit.faceIndex = face;
  hit.bary = bary;
  const double ox = ctx.rayOrigin.x, oy = ctx.rayOrigin.y, oz = ctx.rayOrigin.z;
  const Vector& d = ctx.rayDir;
  const double dd = dotd(d, d);
  const double along = (double(p.x) - ox) * d.x + (double(p.y) - oy) * d.y + (double(p.z) - oz) * d.z;
  // A zero direction (a point without any normal) leaves the point at the origin.
  hit.distance = dd > 0 ? along / dd : 0.0;
  hit.hitPoint = TracePoint(p);
  hit.p0 = c0;
  hit.e1 = c1 - c0;
  hit.e2 = c2 - c0;
  hit.normal = ns;
  hit.gnormal = ng;
  ctx.setRayResult(1, hit, 0);
  if (callback) callback->shade(ctx);
}

}  // namespace TUtils
