// The untriangulated mesh behind the render triangles, as the Ptex mapping
// reads it: which original face a render triangle belongs to, the faces'
// corners (vertex indices and object-space positions), their centres and
// the Ptex face id of each face (of its first sub-face in a quad file).
// Render triangles and original faces index one common vertex array, so
// cornerVertex and triangleVertex values can be compared.
//
// Ownership and threads: made and prepared by the texture that owns it on
// the thread that opens the texture; read-only while shading, on all render
// threads at once. Callers pass triangle and face indices below
// triangleCount and faceCount, and corners below the face's degree.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class OrigMeshInterface {
public:
  virtual ~OrigMeshInterface() = default;
  // The original face of render triangle `tri`.
  virtual int faceOfTriangle(int tri) const = 0;
  // Stores the corner order (reversed or not) and builds the derived tables.
  virtual void prepare(int reverse) = 0;
  // The mean of the face's corner positions.
  virtual Vector faceCenter(int face) const = 0;
  virtual int firstPtexFace(int face) const = 0;
  virtual int faceDegree(int face) const = 0;
  virtual Vector cornerPosition(int face, int corner) const = 0;
  // With `reversed`, corner c is read as corner (degree - c) mod degree.
  virtual int cornerVertex(int face, int corner) const = 0;
  // Corner 0, 1 or 2 of a render triangle, never reversed.
  virtual int triangleVertex(int tri, int corner) const = 0;

  int faceCount = 0;      // original faces
  int triangleCount = 0;  // render triangles
  int reversed = 0;       // the flag given to prepare
};

}  // namespace TUtils
