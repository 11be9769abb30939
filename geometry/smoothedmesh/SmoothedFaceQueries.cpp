// The surface queries of an expanded smoothed face: each is a constant
// amount of work on the three grid points around the asked position (the hit
// triangle's id names its grid triangle; a base-face point is located
// arithmetically).
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "platform/core/TeskRayPacket.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The step of the displaced normal's central differences, in grid cells.
constexpr float normalStep = 0.001f;

// Nine zeros for a singular matrix.
Matrix inverseOrZero(const Matrix& m) {
  Matrix out;
  return m.tryInverse(out) ? out : Matrix(0.0f);
}

// T made perpendicular to the unit n, its length kept.
Vector tangentAlong(const Vector& T, const Vector& n) {
  // The length is measured in double before projecting, so the result can be scaled back to it. T
  // = (3, 0, 4) with n = (0, 0, 1) projects to (3, 0, 0) and is stretched from 3 to 5, giving (5,
  // 0, 0). A zero T returns early, and a T parallel to n comes back unchanged, since both would
  // otherwise divide by zero.
  const double len = std::sqrt(dotd(T, T));
  if (len == 0) return T;
  const Vector t = T - n * float(dotd(n, T));
  const double shortened = std::sqrt(dotd(t, t));
  return shortened > 0 ? t * float(len / shortened) : T;
}

// Each product and difference is taken in double and only the result is rounded to float, because
// smoothNormalAt crosses two very short vectors.
Vector crossd(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

}  // namespace

// The corners index the per-point arrays and the channel grids directly, and weights[k] belongs to
// corners[k].
void SmoothedFaceGrid::locate(const Vector& uvw, int corners[3], float weights[3]) const {
  int t;
  if (isQuad)
    quadLocate(level, uvw, t, weights);
  else
    triLocate(level, uvw, t, weights);
  gridTriangleCorners(t, corners);
}

// For a quad, the two triangles each fill one half of the unit square and meet on the diagonal u +
// v = 1. On the first triangle the weights (0.2, 0.3, 0.5), counted from e.local[0], give u = 0.8,
// v = 0.7 and a first component of -0.5, so that component may be negative here.
Vector SmoothedFaceGrid::queryUVW(int face, const Vector& w) const {
  if (!isQuad) return w;
  const SubdivMeshEdge& e = mesh->edges[size_t(meshIndex)];
  // The range check comes before the lookup; a face number outside the table is handled as the
  // second triangle.
  const bool first =
      face >= 0 && size_t(face) < mesh->sourceToKept.size() && mesh->sourceToKept[size_t(face)] == e.face[0];
  float u, v;
  if (first) {
    u = 1 - w[e.local[0]];
    v = 1 - w[(e.local[0] + 1) % 3];
  } else {
    u = w[e.local[1]];
    v = w[(e.local[1] + 1) % 3];
  }
  return Vector(1 - u - v, u, v);
}

FaceHitMapping SmoothedFaceGrid::mapPacketHit(const RayPacketHits& hits, int lane) const {
  const RayPacketHit& h = hits.lanes[lane];
  return h.primitive ? mapHit(h.primitive->id, h.coords) : FaceHitMapping{};
}

Vector SmoothedFaceGrid::smoothNormalAt(int triangleId, const float b[3], float time, int threadIndex) const {
  // Ids are firstTriangleId plus the grid index even where clipped triangles were left out, so the
  // subtraction recovers the grid triangle.
  const int t = triangleId - firstTriangleId;
  if (!normals || t < 0 || t >= gridTriangleCount()) return Vector(0, 0, 0);
  int c[3];
  gridTriangleCorners(t, c);
  const float f = segmentFraction(time);
  const Vector* N = normals.get();
  const Vector n = gridAt(N, c[0], f) * b[0] + gridAt(N, c[1], f) * b[1] + gridAt(N, c[2], f) * b[2];
  if (!displacement || !originalPoints) return n;

  // The displaced surface's tangents by central differences across the
  // grid triangle's parameter directions, in the displacement pass's frame.
  const Vector* O = originalPoints.get();
  // The undisplaced edges form the frame, because the first two displacement components are
  // measured along them.
  const Vector o0 = gridAt(O, c[0], f);
  const Vector e1 = gridAt(O, c[1], f) - o0, e2 = gridAt(O, c[2], f) - o0;
  // An edge covers one grid cell, so multiplying by K, the cells per side, turns it into a tangent
  // per unit of face parameter.
  const float K = float(1 << level);
  const Vector T1 = tangentAlong(e1 * K, n), T2 = tangentAlong(e2 * K, n);
  Vector uvw[3];
  if (isQuad)
    quadTriangleUVW(level, t, uvw);
  else
    triTriangleUVW(level, t, uvw);
  const float uh = uvw[0].y * b[0] + uvw[1].y * b[1] + uvw[2].y * b[2];
  const float vh = uvw[0].z * b[0] + uvw[1].z * b[1] + uvw[2].z * b[2];
  // K cancels the corner spacing: at level 3, corners 1/8 apart in u give 0.001 * 8 * 1/8 = 0.001,
  // which matches the normalStep used with T1 and T2 below.
  const float du1 = normalStep * K * (uvw[1].y - uvw[0].y), dv1 = normalStep * K * (uvw[1].z - uvw[0].z);
  const float du2 = normalStep * K * (uvw[2].y - uvw[0].y), dv2 = normalStep * K * (uvw[2].z - uvw[0].z);
  auto clamped = [](float u, float v) {
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    return Vector(1 - u - v, u, v);
  };
  // The hit's own place goes into all four evaluations unchanged, while the sampled place moves
  // around it.
  const FaceHitMapping H = mapToMesh(clamped(uh, vh));
  const int hSource = mesh->keptToSource[size_t(H.keptFace)];
  auto displaced = [&](float u, float v) {
    const FaceHitMapping at = mapToMesh(clamped(u, v));
    const int source = mesh->keptToSource[size_t(at.keptFace)];
    return displacement->getDisplacement(threadIndex, source, at.bary, 0, self, hSource,
                                         &H.bary);
  };
  const Vector d1 = displaced(uh + du1, vh + dv1) - displaced(uh - du1, vh - dv1);
  const Vector d2 = displaced(uh + du2, vh + dv2) - displaced(uh - du2, vh - dv2);
  // X and Y are the surface's movement over the double step: the base tangent's share plus the
  // change in displacement, with the frame held fixed. Where the displacement is constant, the
  // cross product is T1 x T2 times 0.002 squared, hence the very short result.
  const Vector X = T1 * (2 * normalStep) + e1 * d1.x + e2 * d1.y + n * d1.z;
  const Vector Y = T2 * (2 * normalStep) + e1 * d2.x + e2 * d2.y + n * d2.z;
  return crossd(X, Y);
}

void SmoothedFaceGrid::getUVW(Vector& uvw, int face, const Vector& bary, int channel, void*, Matrix* derivs) {
  // This must come before the grid is read, since it builds the channel's grid on first use.
  if (!channelReady(channel)) {
    uvw = Vector(0, 0, 0);
    if (derivs) *derivs = Matrix(0.0f);
    return;
  }
  int c[3];
  float w[3];
  locate(queryUVW(face, bary), c, w);
  const GridUVW* g = channels->grids[size_t(channel)].get();
  uvw = g[c[0]].uvw * w[0] + g[c[1]].uvw * w[1] + g[c[2]].uvw * w[2];
  if (derivs)
    for (int k = 0; k < 3; k++)
      derivs->f[k] = g[c[0]].uvwDerivative.f[k] * w[0] + g[c[1]].uvwDerivative.f[k] * w[1] +
                     g[c[2]].uvwDerivative.f[k] * w[2];
}

Matrix SmoothedFaceGrid::getUVWBasis(int face, const Vector& bary, int channel, void* unused) {
  Vector uvw;
  Matrix derivs;
  // A channel without data yields a zero derivative, which the inversion turns into a zero basis.
  getUVW(uvw, face, bary, channel, unused, &derivs);
  return inverseOrZero(derivs);
}

Matrix SmoothedFaceGrid::getFaceBasis(int face, const Vector& bary, void* unused) {
  return getFaceBasisAtTime(face, bary, unused, 0.0);
}

Matrix SmoothedFaceGrid::getFaceBasisAtTime(int face, const Vector& bary, void*, double fraction) {
  // Only a displaced face keeps its undisplaced points.
  if (!originalPoints || !normals) return Matrix(0.0f);
  int c[3];
  float w[3];
  locate(queryUVW(face, bary), c, w);
  // Unlike the normal query, the fraction is held within the segment, so the basis is never
  // extrapolated.
  const float f = std::clamp(float(fraction), 0.0f, 1.0f);
  const Vector* O = originalPoints.get();
  const Vector* N = normals.get();
  const Vector n = gridAt(N, c[0], f) * w[0] + gridAt(N, c[1], f) * w[1] + gridAt(N, c[2], f) * w[2];
  const Vector o0 = gridAt(O, c[0], f);
  return inverseOrZero(Matrix(gridAt(O, c[1], f) - o0, gridAt(O, c[2], f) - o0, n));
}

Vector SmoothedFaceGrid::getOriginalPoint(int triangleId, const Vector& b, double time) {
  // A moving face's mesh point at the ray's time (extrapolated outside the segment).
  const float f = mesh && mesh->hasEndVertices() ? segmentFraction(time) : 0.0f;
  const int t = triangleId - firstTriangleId;
  if (!mesh || t < 0 || t >= gridTriangleCount()) return Vector(0, 0, 0);
  Vector uvw[3];
  if (isQuad)
    quadTriangleUVW(level, t, uvw);
  else
    triTriangleUVW(level, t, uvw);
  Vector p(0, 0, 0);
  for (int k = 0; k < 3; k++) {
    // The grid triangle's corners are placed on the flat kept triangles and then blended by the
    // hit's weights, so the answer lies on the base mesh, not on the limit surface.
    const FaceHitMapping at = mapToMesh(uvw[k]);
    const SubdivMeshFace& F = mesh->faces[size_t(at.keptFace)];
    Vector M(0, 0, 0);
    for (int j = 0; j < 3; j++) {
      const size_t v = size_t(F.v[j]);
      // endVertices is read only when f is nonzero, which cannot happen for a mesh without end
      // vertices.
      const Vector corner = f != 0 ? mesh->vertices[v] * (1 - f) + mesh->endVertices[v] * f : mesh->vertices[v];
      M = M + corner * at.bary[j];
    }
    p = p + M * b[k];
  }
  return p + mesh->origin;
}

}  // namespace TUtils
