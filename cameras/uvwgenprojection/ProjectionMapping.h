// The shape projections of UVWGenProjection: a point in the projection's
// local space to uvw, with the exact derivative matrix J (column k: the
// change of uvw per unit of the local point's k-th coordinate). Pure
// functions in single precision, safe on any thread.
//
// Where a shape divides by zero (the ball's axis, a cubic point whose face
// coordinate is 0, the poles of the spherical and cylindrical axes) the
// uvw stays finite and the rows that have no derivative there are zero.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

// `type` 1 planar, 2 spherical, 3 cylindrical, 4 ball, 5 cubic, 6 triplanar;
// any other gives uvw 0 and J 0. `normal` is the hit normal in local space
// (triplanar only); the angles are the spherical and cylindrical sweeps.
void mapShape(int type, const Vector& point, const Vector& normal, float uAngle, float vAngle, Vector& uvw,
              Matrix& J);

}  // namespace TUtils
