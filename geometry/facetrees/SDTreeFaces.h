// Internal to the static face tree's sources (SDTree*.cpp): how the build,
// the pack and the walk read a face (first corner and edges, the normal in
// double), the walk's face test, and the box arithmetic of the build.
#pragma once
#include "geometry/facetrees/SDTree.h"

#include <algorithm>

namespace TUtils {
namespace sdtree {

// The face accessors: first vertex and the two edges.
inline void faceEdges(const TexFace* f, const void*, Vector& p0, Vector& e1, Vector& e2) {
  p0 = f->p0;
  e1 = f->e1;
  e2 = f->e2;
}
inline void faceEdges(const MeshInfoFace* f, const TriangleMeshView* mesh, Vector& p0, Vector& e1, Vector& e2) {
  const int* v = mesh->faces + 3 * size_t(f->index);
  p0 = mesh->vertices[v[0]];
  e1 = mesh->vertices[v[1]] - p0;
  e2 = mesh->vertices[v[2]] - p0;
}

inline void crossDouble(const Vector& a, const Vector& b, double n[3]) {
  n[0] = double(a.y) * b.z - double(b.y) * a.z;
  n[1] = double(a.z) * b.x - double(b.z) * a.x;
  n[2] = double(a.x) * b.y - double(b.x) * a.y;
}

// The normal e1 x e2 in double: stored with a TexFace, formed for a mesh face.
inline void faceNormal(const TexFace* f, const Vector&, const Vector&, double n[3]) {
  n[0] = f->normal[0];
  n[1] = f->normal[1];
  n[2] = f->normal[2];
}
inline void faceNormal(const MeshInfoFace*, const Vector& e1, const Vector& e2, double n[3]) { crossDouble(e1, e2, n); }

// Two-sided ray-triangle test; accepts a distance strictly inside (lo, hi).
inline bool staticFaceTest(const Vector& p0, const Vector& e1, const Vector& e2, const double n[3],
                           const TreeRayQuery& q, double lo, double hi, double& distance, float& b1out,
                           float& b2out) {
  const double d[3] = {q.direction[0], q.direction[1], q.direction[2]};
  double D = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  double delta[3] = {p0.x - q.origin[0], p0.y - q.origin[1], p0.z - q.origin[2]};
  double L = n[0] * delta[0] + n[1] * delta[1] + n[2] * delta[2];
  if ((L - lo * D) * (L - hi * D) >= 0) return false;
  double r = 1.0 / D;
  double c[3] = {delta[1] * d[2] - delta[2] * d[1], delta[2] * d[0] - delta[0] * d[2],
                 delta[0] * d[1] - delta[1] * d[0]};
  float b1 = float((e2.x * c[0] + e2.y * c[1] + e2.z * c[2]) * r);
  if (b1 * b1 > b1) return false;
  float b2 = float(-r * (e1.x * c[0] + e1.y * c[1] + e1.z * c[2]));
  if ((b2 - 1 + b1) * b2 > 0) return false;
  distance = L * r;
  b1out = b1;
  b2out = b2;
  return true;
}

inline float halfArea(const StaticBox& b) {
  float dx = b.pmax.x - b.pmin.x, dy = b.pmax.y - b.pmin.y, dz = b.pmax.z - b.pmin.z;
  return dx * dy + dy * dz + dz * dx;
}

inline void intersectBoxes(StaticBox& part, const StaticBox& with) {
  part.pmin = vmax(part.pmin, with.pmin);
  part.pmax = vmin(part.pmax, with.pmax);
}

}  // namespace sdtree
}  // namespace TUtils
