/*
 * Finds the Ptex face under a hit, the (u, v) within it and their screen derivatives. mapPtexHit
 * takes the hit point to object space, goes from render triangle to original face, and chooses an
 * origin O with two edges a and b. Position and derivatives are both solved in that one frame and,
 * for quad files, turned by the same corner number k, so they stay consistent. Nothing is kept
 * between calls.
 */
#include "textures/ptex/PtexFaceMapping.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/OriginalPointInterface.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "textures/ptex/OrigMeshInterface.h"

#include <cmath>

namespace TUtils {

namespace {

struct Coords {
  float s = 0, t = 0;
};

// Here p is an offset from the frame's origin, not a point, so callers subtract the origin first.
Coords basis(const Vector& a, const Vector& b, const Vector& p) {
  float st[2];
  getBasisCoords(a, b, p, st);
  return {st[0], st[1]};
}

// Edges count as inside, so a point on a shared edge lies in both triangles and the one tested
// first wins.
bool inTriangle(const Vector& A, const Vector& B, const Vector& C, const Vector& P) {
  const Coords c = basis(B - A, C - A, P - A);
  return c.s >= 0 && c.t >= 0 && c.s + c.t <= 1;
}

// (s, t) seen from corner k of the face: corner k's own frame turned into
// the face's, so that corners 0..3 are (0, 0), (1, 0), (1, 1), (0, 1).
Coords rotatePoint(Coords c, int k) {
  // For k = 1, (0.25, 0) becomes (1, 0.25): a quarter of the way from corner 1 to corner 2.
  switch (k) {
    case 1: return {1 - c.t, c.s};
    case 2: return {1 - c.s, 1 - c.t};
    case 3: return {c.t, 1 - c.s};
    default: return c;
  }
}

// The same turns as rotatePoint without the constant 1, which cancels in a difference of two
// points.
Coords rotateDelta(Coords d, int k) {
  switch (k) {
    case 1: return {-d.t, d.s};
    case 2: return {-d.s, -d.t};
    case 3: return {d.t, -d.s};
    default: return d;
  }
}

// The barycentric shift that takes the hit to the current shading point
// along the triangle's plane (projected along the ray): zero when the edges
// and the ray direction are coplanar.
void shiftToShadingPoint(const TeskContext& rc, const Vector& e0, const Vector& e1, float& b1, float& b2) {
  const TracePoint& S = rc.currentPoint;
  const TracePoint& H = rc.rayresult.hitPoint;
  const double r[3] = {S.x - H.x, S.y - H.y, S.z - H.z};
  const double c0[3] = {e0.x, e0.y, e0.z}, c1[3] = {e1.x, e1.y, e1.z};
  const double d[3] = {rc.rayDir.x, rc.rayDir.y, rc.rayDir.z};
  auto cross = [](const double* a, const double* b, double* o) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  double n[3], x[3];
  cross(c0, c1, n);
  const double det = dot(n, d);
  // Leaves b1 and b2 unchanged instead of dividing by zero.
  if (det == 0) return;
  // Cramer's rule: the rows of the inverse are the cofactors (e1 x d, d x e0) over det.
  cross(c1, d, x);
  const double d1 = dot(x, r) / det;
  cross(d, c0, x);
  const double d2 = dot(x, r) / det;
  b1 += float(d1);
  b2 += float(d2);
}

}  // namespace

bool mapPtexHit(const TeskContext& rc, const OrigMeshInterface& mesh, bool quadFile, int ptexFaceCount, int filterType,
                PtexFaceHit& out) {
  const TeskHitResult& hit = rc.rayresult;
  float b1 = hit.bary.y, b2 = hit.bary.z;
  if (rc.rayFlags & rayFlagNoResultCache) shiftToShadingPoint(rc, hit.e1, hit.e2, b1, b2);
  // The mesh corners are in object space, so P must be taken there before it is compared with
  // them.
  Vector P = hit.p0 + hit.e1 * b1 + hit.e2 * b2;
  PluginBase* instance = hit.shadeInstance;
  if (instance)
    if (auto* osi = static_cast<ObjectShadeInstance*>(instance->getInterface(EXT_OBJECT_SHADE_INSTANCE)))
      P = osi->worldToObjectPoint(rc, P);

  const int tri = hit.faceIndex;
  if (tri < 0 || tri >= mesh.triangleCount) return false;
  const int face = mesh.faceOfTriangle(tri);
  if (face < 0 || face >= mesh.faceCount) return false;
  // A degree of at least 1 is also what keeps the modulo by n below valid.
  const int n = mesh.faceDegree(face);
  if (n < 1) return false;

  int id = 0, k = 0;
  Vector O, a, b;
  if (!quadFile) {
    id = face;
    O = mesh.cornerPosition(face, 0);
    a = mesh.cornerPosition(face, 1) - O;
    b = mesh.cornerPosition(face, 2) - O;
  } else if (n == 4) {
    id = mesh.firstPtexFace(face);
    // The corner the triangle lacks; with repeated vertex indices every
    // corner may be among the triangle's, and the last one stands in.
    int missing = 3;
    for (int m = 0; m < 4; m++) {
      const int v = mesh.cornerVertex(face, m);
      if (v != mesh.triangleVertex(tri, 0) && v != mesh.triangleVertex(tri, 1) && v != mesh.triangleVertex(tri, 2)) {
        missing = m;
        break;
      }
    }
    // The corner opposite the missing one, whose two neighbours both belong to the triangle:
    // missing 3 gives 1, with neighbours 2 and 0.
    k = (missing + 2) % 4;
    if (mesh.reversed) k = (4 - k) % 4;
    O = mesh.cornerPosition(face, k);
    a = mesh.cornerPosition(face, (k + 1) % 4) - O;
    b = mesh.cornerPosition(face, (k + 3) % 4) - O;
  } else {
    id = mesh.firstPtexFace(face);
    const Vector centre = mesh.faceCenter(face);
    // Wraps on both sides: with n = 5, V(-1) is corner 4 and V(5) is corner 0.
    auto V = [&](int j) { return mesh.cornerPosition(face, ((j % n) + n) % n); };
    Vector Q[4];
    // Each corner owns one sub-quad: the corner, the middle of the next edge, the centre, the
    // middle of the previous edge. The id advances with the corner. The last sub-quad is taken
    // untested, so a point that rounding puts outside all of them still gets a face.
    for (int i = 0;; i++) {
      Q[0] = V(i);
      Q[1] = (V(i) + V(i + 1)) * 0.5f;
      Q[2] = centre;
      Q[3] = (V(i - 1) + V(i)) * 0.5f;
      if (i == n - 1 || inTriangle(Q[0], Q[1], Q[2], P) || inTriangle(Q[2], Q[3], Q[0], P)) break;
      id++;
    }
    // The search split the sub-quad along Q0-Q2; this splits it along Q1-Q3 and takes the frame at
    // the original corner or at the centre, whichever half holds P.
    k = inTriangle(Q[0], Q[1], Q[3], P) ? 0 : 2;
    O = Q[k];
    a = Q[k + 1] - O;
    b = Q[(k + 3) % 4] - O;
  }
  // The mesh may describe more faces than the file holds, and such an id must not reach the
  // filter.
  if (id < 0 || id >= ptexFaceCount) return false;

  Coords uv = basis(a, b, P - O);
  // With k = 2, (0.2, 0.1) becomes (0.8, 0.9). Triangle files keep k = 0 and need no turn.
  if (quadFile) uv = rotatePoint(uv, k);
  out.faceId = id;
  out.u = uv.s;
  out.v = uv.t;
  out.rotation = k;
  // Derivatives stay zero for point filtering, and when the instance offers no original point
  // interface.
  out.dudx = out.dvdx = out.dudy = out.dvdy = 0;
  if (filterType != 0 && instance)
    if (auto* opi = static_cast<OriginalPointInterface*>(instance->getInterface(EXT_ORIGINAL_POINT_INTERFACE))) {
      const TracePoint& h = hit.hitPoint;
      const Vector px(float(h.x + double(hit.dPdx.x)), float(h.y + double(hit.dPdx.y)), float(h.z + double(hit.dPdx.z)));
      const Vector py(float(h.x + double(hit.dPdy.x)), float(h.y + double(hit.dPdy.y)), float(h.z + double(hit.dPdy.z)));
      // A finite difference: the point one pixel step away goes through getOriginalPoint, then its
      // offset from P is expressed in a and b.
      Coords dx = basis(a, b, opi->getOriginalPoint(px, rc) - P);
      Coords dy = basis(a, b, opi->getOriginalPoint(py, rc) - P);
      if (quadFile) {
        dx = rotateDelta(dx, k);
        dy = rotateDelta(dy, k);
      }
      out.dudx = dx.s;
      out.dvdx = dx.t;
      out.dudy = dy.s;
      out.dvdy = dy.t;
    }
  return true;
}

}  // namespace TUtils
