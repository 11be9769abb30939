// The two visitors a subdivision patch hands its finished grid to: one call
// per grid point (VertexCallback) or per grid triangle (TriangleCallback).
// A patch over Vector calls visit, a patch over VectorPair visitPair; a
// visitor that serves one kind leaves the other empty. The pointers address
// the patch's own grids: a visitor may change a point in place and later
// visitors see the change. Visitors live on the caller's stack for one
// traversal, on the one thread that owns the patch.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class VertexCallback {
public:
  virtual ~VertexCallback() = default;
  // tangent1, tangent2, normal: null unless the patch computed derivatives;
  // uvw: three floats, filled only when the traversal asked for uvw.
  virtual void visitPair(VectorPair* point, VectorPair* tangent1, VectorPair* tangent2, VectorPair* normal,
                         Vector* uvw, int index) = 0;
  virtual void visit(Vector* point, Vector* tangent1, Vector* tangent2, Vector* normal, Vector* uvw, int index) = 0;
};

class TriangleCallback {
public:
  virtual ~TriangleCallback() = default;
  virtual void visitPair(VectorPair* corners[3], int index) = 0;
  virtual void visit(Vector* corners[3], int index) = 0;
};

}  // namespace TUtils
