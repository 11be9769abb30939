// The lobe frame of an anisotropic glossy BSDF: two tangents about the
// shading normal, turned towards an anisotropy direction (from a uvw
// generator or a fixed axis), rotated, then stretched by the anisotropy.
// Creators of Blinn and Ward BSDFs call it and store the frame with its
// inverse (GlossyBSDF::setLobeFrame).
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;
class UVWGenInterface;

// Fills u, v (stretched tangents) and w = n for the normal n, anisotropy a
// (-1..1; 0 isotropic), rotation (radians), an optional generator and the
// fixed anisotropy axis used when the generator is null or does not answer.
// The generator's uvw transform at the point gives the direction (the
// matrix maps world directions onto uvw rates); the context's ray flags get
// rayFlagSmoothDerivs for the generator's call only.
void computeAnisotropyFrame(TeskContext& rc, const Vector& n, float anisotropy, float rotation,
                            UVWGenInterface* uvwgen, const Vector& fixedAxis, Vector& u, Vector& v, Vector& w);

}  // namespace TUtils
