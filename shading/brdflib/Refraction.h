// Refraction helpers shared by the glass BSDFs: the refracted direction of a
// ray with its differentials, the refraction step about a sampled
// (perturbed) normal, and the black test for colours.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// Refracted rays give up at this ray depth, whatever a BSDF's own limit:
// the glass BSDFs' refractions and the subsurface scattering's traced
// single scattering.
inline constexpr int refractionDepthCap = 150;

// True when all three components are below 1e-12.
bool colorIsBlack(const Color& c);

// Refracts the unit direction D at a surface with normal N and index of
// refraction `ior` (inside over outside). The side comes from D·N: a ray
// against N enters. `totalReflection` receives 1 when the ray is totally
// reflected (R is then the mirror direction), else 0. dDx, dDy are the ray's
// direction differentials; dRx, dRy receive the refracted ones.
void getRefractDirDerivs(const Vector& D, const Vector& N, float ior, Vector& R, int& totalReflection,
                         const Vector& dDx, const Vector& dDy, Vector& dRx, Vector& dRy);

// Refracts D about a perturbed unit normal P with relative index r. Answers
// false for a leaving ray that is totally reflected (the sample is not
// traced); an entering ray that would be still passes, its component along
// P taken from a sine of 0.95. R receives the normalised direction.
bool refractAboutNormal(const Vector& D, const Vector& P, float r, Vector& R);

}  // namespace TUtils
