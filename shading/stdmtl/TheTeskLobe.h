// The TheTesk glossy lobe: a reflection whose value is the density of its own
// sampling procedure. A cosine-distributed point on the hemisphere and the
// view direction give a half vector, which is pulled towards the normal by
// the glossiness; the view direction reflects about it. Densities come from
// the exact Jacobian of that map (a closed chain of derivatives), relative to
// the uniform hemisphere (a cosine-distributed direction has density 2 cos).
//
// Frames: M holds the tangents and the shading normal as columns (stretched
// for anisotropy), Minv its inverse; "local" below means Minv applied. Pure
// functions, safe on any thread; internally in double precision.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

// The reflected direction for the numbers u, v in [0, 1) with glossiness g in
// [0, 1) and view direction d (unit, towards the surface); `density`
// receives the density of the map at (u, v). With a stretched frame the
// direction is not of unit length.
Vector sampleTheTeskDirection(float u, float v, float g, const Vector& d, const Matrix& M, float& density,
                              const Matrix& Minv);

// The density the highlight uses for the unit direction L away from the
// surface: the inverse of the map with the unsqueezed sine in the squeeze
// step (the same as the map's density for g = 0). 0 where the map cannot
// reach L. At the mirror direction itself, where the half vector has no
// tangential part, the limit along the plane of incidence.
float theTeskDirectionDensity(const Vector& L, float g, const Vector& d, const Matrix& Minv);

}  // namespace TUtils
