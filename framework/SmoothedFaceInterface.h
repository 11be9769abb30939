// What a smoothed mesh's face object answers about its smoothed surface at a
// point of a base face (a source face index and barycentric weights on its
// kept triangle): the uvw of a map channel with its derivatives, the uvw and
// face bases, and the unsmoothed point under a hit on one of its triangles.
// The face answers from the arrays of its current tessellation; the queries
// may run on many threads at once.
#pragma once
#include "framework/base/Matrix.h"

namespace TUtils {

class SmoothedFaceInterface {
public:
  virtual ~SmoothedFaceInterface() = default;
  // The uvw of channel position `channel` at the barycentric point of base
  // face `face`; `derivs`, when not null, receives the uvw-derivative matrix
  // (uvw and matrix all zeros when the face has no data for the channel).
  virtual void getUVW(Vector& uvw, int face, const Vector& bary, int channel, void* unused, Matrix* derivs) = 0;
  // 1 when the face's mesh was tessellated straight into the ray server.
  virtual int isStaticSubdiv() { return 0; }
  // The point of the unsmoothed, undisplaced mesh (world space) under the
  // point of weights `bary` on triangle `triangleId` of the face.
  virtual Vector getOriginalPoint(int triangleId, const Vector& bary, double time) { return Vector(0, 0, 0); }
  // The inverse of the uvw-derivative matrix: the directions of the
  // channel's u, v and w axes at the point; zeros where it is singular.
  virtual Matrix getUVWBasis(int face, const Vector& bary, int channel, void* unused) { return Matrix(0.0f); }
  virtual Matrix getUVWBasisAtTime(int face, const Vector& bary, int channel, void* unused, double time) {
    return getUVWBasis(face, bary, channel, unused);
  }
  // The inverse of the matrix of the point's grid-triangle edges and limit
  // normal (the frame a displacement is applied in); zeros where singular.
  virtual Matrix getFaceBasis(int face, const Vector& bary, void* unused) { return Matrix(0.0f); }
  virtual Matrix getFaceBasisAtTime(int face, const Vector& bary, void* unused, double time) {
    return getFaceBasis(face, bary, unused);
  }
};

}  // namespace TUtils
