// The refraction direction and the Fresnel factor of the standard material's
// layers. Dot products that decide sides are taken in double precision.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// The direction of the unit ray d refracted at the unit normal n with the
// relative index eta (the medium behind n over the medium in front of it).
// The ray leaves through the surface when d·n >= 0. A leaving ray that cannot
// refract is mirrored (totalInternal 1); an entering one that cannot refract
// (eta < 1) is bent at a sine of 0.95. An index at or below 0 counts as 1.
Vector getRefractDir(const Vector& d, const Vector& n, float eta, int& totalInternal);

// The unpolarised dielectric reflectance for the ray d refracted into r at
// the normal n with relative index eta: 0 for an index within 1e-6 of 1, the
// head-on value when a cosine exceeds 1, and 1 at exactly grazing incidence.
float getFresnelCoeff(const Vector& d, const Vector& n, const Vector& r, float eta);

}  // namespace TUtils
