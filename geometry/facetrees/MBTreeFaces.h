// Internal to the motion-blur face tree's sources (MBTree*.cpp): how the
// build, the pack and the walk read a moving face, and the measures and
// bounds arithmetic of the build.
#pragma once
#include "geometry/facetrees/MBTree.h"

#include <algorithm>

namespace TUtils {
namespace mbtree {

inline void faceSamples(const MeshInfoFace_mb* f, const MovingTriangleMeshView* mesh, Vector a[3], Vector b[3]) {
  const int* v = mesh->faces + 3 * size_t(f->index);
  for (int i = 0; i < 3; i++) {
    a[i] = mesh->vertices0[v[i]];
    b[i] = mesh->vertices1[v[i]];
  }
}

inline Vector faceVelocity(const Vector d[3]) { return (d[0] + d[1] + d[2]) / 3.0f; }

// The four-dimensional measure of a piece: w its extent in the split
// dimension, the node's extents in the other three as (c, b, a).
inline float measure(float w, float c, float b, float a) { return ((c + w) * b + c * w) * a + w * c * b; }

// Measure of the piece of `box` (extents dx, dy, dz, dt) whose extent in
// dimension `dim` is w.
inline float pieceMeasure(int dim, float w, const float ext[4]) {
  switch (dim) {
    case 0: return measure(w, ext[3], ext[2], ext[1]);
    case 1: return measure(w, ext[0], ext[3], ext[2]);
    case 2: return measure(w, ext[1], ext[0], ext[3]);
    default: return measure(w, ext[2], ext[1], ext[0]);
  }
}

}  // namespace mbtree
}  // namespace TUtils
