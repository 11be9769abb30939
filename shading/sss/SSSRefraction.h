// The refraction rules of the fast SSS2 kit: the direction a ray takes into
// (or out of) the scattering medium, the relative index of refraction at a
// surface from the media the ray travels in, and the factor by which a
// shadow ray's segment inside the medium grows with its slant.
//
// Pure functions of their arguments (the context is only read); any thread.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

// The cosine along the normal an entering ray takes when its refracted sine
// would reach 1 (the sine clamped to 0.95): -sqrt(1 - 0.95^2).
inline constexpr float sssClampedEnteringCosine = -0.31224993f;

// `d` (unit) refracted at the surface of unit normal `n` with index `eta`
// (inside over outside): entering when d . n < 0, the sine divided by eta,
// else multiplied. An entering sine that reaches 1 takes the cosine
// sssClampedEnteringCosine; a leaving one answers the mirror direction
// d - 2 (d . n) n (unnormalised). Otherwise unit.
Vector sssRefract(const Vector& d, const Vector& n, float eta);

// The index a ray refracts by at the context's hit, from `eta` (the
// material's): with a current medium (the surface's volume), a ray leaving
// through the surface (ray . geometric normal >= 0, the other way for
// flipped normals) that travels in another medium passes unbent (1), else
// eta over the index of the medium enclosing the current one; an entering
// ray takes eta over the index of the medium it travels in. Without a
// current medium, or without a medium to divide by: eta.
float sssRelativeIOR(const TeskContext& rc, float eta);

// How much longer a shadow ray's path inside the medium is than its
// straight segment, at cosine c (|ray . normal|) to the surface:
// c / sqrt(1 - (1 - c^2) / eta^2); 0 where the root is not above 0 (an
// index below 1 at grazing incidence: no light passes).
float sssShadowPathFactor(float c, float eta);

}  // namespace TUtils
