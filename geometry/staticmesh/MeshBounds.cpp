// Bounds of moving and displaced copies of a compiled mesh, and the per-channel scalar.
#include "geometry/staticmesh/DefMeshInfo.h"
#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The sideways growth of a bound. The x and y of lo and hi give one size for every axis; z is left
// out because it is the displacement distance. For lo = (-0.2, 0, 0) and hi = (0.1, 0.3, 1), m is
// 0.3.
struct Margin {
  float m = 0;
  bool applies = false;
  Margin(const Vector& lo, const Vector& hi) {
    m = std::max({std::fabs(lo.x), std::fabs(hi.x), std::fabs(lo.y), std::fabs(hi.y)});
    applies = !(lo.x == 0) || !(hi.x == 0) || !(lo.y == 0) || !(hi.y == 0);
  }
};

void addWithMargin(StaticBox& box, const Vector& p, const Margin& margin) {
  if (!margin.applies) {
    box.addPoint(p);
    return;
  }
  box.addPoint(p + Vector(margin.m));
  box.addPoint(p - Vector(margin.m));
}

// The point displaced by d along n (undisplaced for a normal of length 1e-8 or less).
Vector displaced(const Vector& p, const Vector& n, float d) {
  // Dividing by the length makes d a true distance even when a matrix has scaled n: for length 2
  // and d = 0.5, p moves by n * 0.25, which is 0.5 long.
  float len = n.length();
  return len > 1e-8f ? p + n * (d / len) : p;
}

}  // namespace

float DefMeshInfo::getChannelScalar(const TeskContext& ctx, int channelIndex) {
  int i = getMapChannelIndex(channelIndex);
  return i < 0 ? 1.0f : channels[i]->getLastVertexWeight(ctx);
}

// vertexNormals must be built before this reads them, which the bounds methods do up front. A face
// without normal indices yields zero, which displaced() turns into an unmoved point.
Vector DefMeshInfo::displacementNormal(int face, int corner, int useVertexNormals) {
  if (useVertexNormals) return vertexNormals[faces[3 * face + corner]];
  const int* n = faceNormalIndices(face);
  return n ? normals[n[corner]] : Vector(0, 0, 0);
}

// Each vertex becomes a line in time, base + V * t, with bases in pbox and velocities in vbox. For
// x = 2 at t0 = 1 and x = 6 at t1 = 3, V is 2 and the base, extrapolated to time zero, is 0.
void DefMeshInfo::getMovingBounds(MovingBox& out, MeshInfo* other, const TraceTransform& T0, const TraceTransform& T1,
                                  float t0, float t1) {
  out = MovingBox();
  out.setTimes(t0, t1);
  float dt = t1 - t0;
  bool paired = other && other->getNumVertices() == numVertices && other->getNumFaces() == numFaces;
  const Vector* end = paired ? other->getVertices() : vertices;
  for (int i = 0; i < numVertices; i++) {
    Vector P = place(T0, vertices[i]), Q = place(T1, end[i]);
    // One sum tests three components, since a NaN or infinity in any of them leaves it non-finite.
    if (!std::isfinite(P.x + P.y + P.z) || !std::isfinite(Q.x + Q.y + Q.z)) continue;
    Vector V = dt != 0 ? (Q - P) / dt : Vector(0, 0, 0);  // a zero interval is static
    out.pbox.addPoint(P - V * t0);
    out.vbox.addPoint(V);
  }
}

// Walks face corners instead of vertices because given normals are indexed per corner, so one
// vertex may be displaced in several directions.
void DefMeshInfo::getDisplacedBounds(StaticBox& out, const Vector& lo, const Vector& hi, const TraceTransform& T,
                                     const Matrix& N, int useVertexNormals) {
  if (useVertexNormals) buildVertexNormals();
  out.init();
  Margin margin(lo, hi);
  bool displace = useVertexNormals || normals;
  for (int f = 0; f < numFaces; f++) {
    if (!faceValid[size_t(f)]) continue;
    for (int k = 0; k < 3; k++) {
      Vector P = place(T, vertices[faces[3 * f + k]]);
      if (!displace) {
        out.addPoint(P);
        continue;
      }
      Vector n = N * displacementNormal(f, k, useVertexNormals);
      // Displacements between lo.z and hi.z lie on the segment joining these two points, so the
      // box of both ends covers them.
      addWithMargin(out, displaced(P, n, lo.z), margin);
      addWithMargin(out, displaced(P, n, hi.z), margin);
    }
  }
}

void DefMeshInfo::getMovingDisplacedBounds(MovingBox& out, const Vector& lo, const Vector& hi, int useVertexNormals,
                                           float t0, float t1, const TraceTransform& T0, const TraceTransform& T1,
                                           const Matrix& N0, const Matrix& N1, MeshInfo* other) {
  if (useVertexNormals) buildVertexNormals();
  // Without matching counts this mesh serves as both ends, and only the transforms and normal
  // matrices differ.
  if (!other || other->getNumVertices() != numVertices || other->getNumFaces() != numFaces) other = this;
  const Vector* endVertices = other->getVertices();
  const int* endFaces = other->getFaces();
  bool endHasNormals = other->getNormals() != nullptr;
  out = MovingBox();
  out.setTimes(t0, t1);
  Margin margin(lo, hi);
  float dt = t1 - t0;
  auto add = [&](const Vector& P, const Vector& Q) {
    Vector V = dt != 0 ? (Q - P) / dt : Vector(0, 0, 0);  // a zero interval is static
    out.pbox.addPoint(P - V * t0);
    out.vbox.addPoint(V);
  };
  auto addPair = [&](const Vector& P, const Vector& Q) {
    if (!margin.applies) {
      add(P, Q);
      return;
    }
    // The same shift at both ends cancels in Q - P, so the margin widens pbox and leaves the
    // velocity alone.
    add(P + Vector(margin.m), Q + Vector(margin.m));
    add(P - Vector(margin.m), Q - Vector(margin.m));
  };
  bool displace = useVertexNormals || normals;
  for (int f = 0; f < numFaces; f++) {
    if (!faceValid[size_t(f)]) continue;
    const int* end = endFaces + 3 * f;
    // faceValid speaks for this mesh; the end mesh's indices are checked here before they index
    // its vertices.
    if (std::min({end[0], end[1], end[2]}) < 0 || std::max({end[0], end[1], end[2]}) >= numVertices) continue;
    for (int k = 0; k < 3; k++) {
      Vector P = place(T0, vertices[faces[3 * f + k]]);
      Vector Q = place(T1, endVertices[end[k]]);
      if (!displace) {
        add(P, Q);
        continue;
      }
      Vector nP = N0 * displacementNormal(f, k, useVertexNormals);
      // The end mesh's own normal: its smoothed vertex normal, or its given one.
      Vector nQ = N1 * (useVertexNormals || endHasNormals ? other->getCornerNormal(f, k, useVertexNormals) : Vector(0, 0, 0));
      addPair(displaced(P, nP, lo.z), displaced(Q, nQ, lo.z));
      addPair(displaced(P, nP, hi.z), displaced(Q, nQ, hi.z));
    }
  }
}

}  // namespace TUtils
