// The plane and barycentric arithmetic shared by the triangle primitives'
// ray and packet tests. Vertices are single precision; the edges are formed
// in single precision and everything after them in double precision.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct TriangleHit {
  double distance;
  double u, w;  // weights of p1 and p2; p0 has 1 - u - w
};

// The ray o + t * d against the triangle. A hit needs a distance strictly
// inside (start, end); with `cull` a ray meeting the side away from which
// (p1 - p0) x (p2 - p0) points is not hit. The interval test is written so
// that an infinite end never lets a boundary distance through.
inline bool intersectTriangle(const Vector& p0, const Vector& p1, const Vector& p2, const double o[3],
                              const float d[3], bool cull, double start, double end, TriangleHit& hit) {
  const Vector e1f = p1 - p0, e2f = p2 - p0;
  const double e1[3] = {e1f.x, e1f.y, e1f.z}, e2[3] = {e2f.x, e2f.y, e2f.z};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double dd[3] = {d[0], d[1], d[2]};
  const double den = n[0] * dd[0] + n[1] * dd[1] + n[2] * dd[2];
  if (den == 0) return false;
  if (cull && den > 0) return false;
  const double op[3] = {double(p0.x) - o[0], double(p0.y) - o[1], double(p0.z) - o[2]};
  const double num = n[0] * op[0] + n[1] * op[1] + n[2] * op[2];
  if (!((num - start * den) * (num - end * den) < 0)) return false;
  const double inv = 1.0 / den;
  const double c[3] = {op[1] * dd[2] - op[2] * dd[1], op[2] * dd[0] - op[0] * dd[2], op[0] * dd[1] - op[1] * dd[0]};
  const double u = (e2[0] * c[0] + e2[1] * c[1] + e2[2] * c[2]) * inv;
  if (u * u > u) return false;
  const double w = -(e1[0] * c[0] + e1[1] * c[1] + e1[2] * c[2]) * inv;
  if (w * (u + w - 1) > 0) return false;
  hit.distance = num * inv;
  hit.u = u;
  hit.w = w;
  return true;
}

// The packet form: no culling; the distance is formed first and must lie
// strictly inside (start, end) and below the lane's nearest hit.
inline bool intersectTriangleLane(const Vector& p0, const Vector& p1, const Vector& p2, const float of[3],
                                  const float d[3], double start, double end, double nearest, TriangleHit& hit) {
  const Vector e1f = p1 - p0, e2f = p2 - p0;
  const double e1[3] = {e1f.x, e1f.y, e1f.z}, e2[3] = {e2f.x, e2f.y, e2f.z};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double dd[3] = {d[0], d[1], d[2]};
  const double den = n[0] * dd[0] + n[1] * dd[1] + n[2] * dd[2];
  if (den == 0) return false;
  const double op[3] = {double(p0.x) - double(of[0]), double(p0.y) - double(of[1]), double(p0.z) - double(of[2])};
  const double num = n[0] * op[0] + n[1] * op[1] + n[2] * op[2];
  const double t = num / den;
  if (!((t - start) * (t - end) < 0) || !(t < nearest)) return false;
  const double inv = 1.0 / den;
  const double c[3] = {op[1] * dd[2] - op[2] * dd[1], op[2] * dd[0] - op[0] * dd[2], op[0] * dd[1] - op[1] * dd[0]};
  const double u = (e2[0] * c[0] + e2[1] * c[1] + e2[2] * c[2]) * inv;
  if (u * u > u) return false;
  const double w = -(e1[0] * c[0] + e1[1] * c[1] + e1[2] * c[2]) * inv;
  if (w * (u + w - 1) > 0) return false;
  hit.distance = num * inv;  // as the single-ray test forms it
  hit.u = u;
  hit.w = w;
  return true;
}

// (p1 - p0) x (p2 - p0) in double precision, returned as floats.
inline Vector triangleGNormal(const Vector& p0, const Vector& p1, const Vector& p2) {
  const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
  return Vector(float(e1[1] * e2[2] - e1[2] * e2[1]), float(e1[2] * e2[0] - e1[0] * e2[2]),
                float(e1[0] * e2[1] - e1[1] * e2[0]));
}

}  // namespace TUtils
