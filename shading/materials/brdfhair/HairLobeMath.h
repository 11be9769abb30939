// The mathematics of the R, TT and TRT lobes of MayaHairBSDF2, apart from the
// BSDF so that each piece can be checked: the real roots of a cubic, the
// Fresnel term of the fibre's cross-section, the attenuation and azimuthal
// terms of a path p (0 R, 1 TT, 2 TRT) and the caustic of the TRT path.
// Angles in radians. Degenerate inputs (zero widths, grazing angles, an
// index that leaves no refraction) give finite values.
//
// Threads: plain functions of their arguments.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// The real roots of x^3 + a2 x^2 + a1 x + a0 = 0 into `roots` (at most three);
// their number. With a0 = 0 only the roots of x^2 + a2 x + a1 (the root 0 is
// not added).
int solveCubic(double a2, double a1, double a0, double roots[3]);

// The Fresnel reflectance of the fibre for the two Bravais indices a, b at
// the angle x (clamped to [0, 1]).
float hairFresnel(float a, float b, float x);

// The cross-section of the fibre for one pair of directions.
struct HairCrossSection {
  float etaPerp = 1;   // eta', the index for the perpendicular component
  float etaPar = 1;    // eta'', the index for the parallel one
  float eta = 1;       // the fibre's index of refraction
  float cosThetaI = 1; // cosine of the light's longitudinal angle
  float c = 0;         // asin(1 / eta'), clamped
  Color sigma;         // absorption per unit of the fibre's radius

  // eta', eta'' and c for the index eta and the half difference angle
  // thetaD; false (nothing set) when cos thetaD vanishes or no refraction
  // remains.
  bool set(float eta, float thetaD, float thetaI, const Color& sigma);
  // A(p, gamma): what a path of p internal segments keeps at the entry
  // offset angle gamma.
  Color attenuation(int p, float gamma) const;
  // N(p) at the azimuth phi in [0, pi]: the sum over the path's roots.
  Color azimuthal(int p, float phi) const;
};

// The caustic of the TRT path, for the azimuthal width w.
struct HairCaustic {
  float gammaC = 0;  // the entry angle of the caustic
  float phiC = 0;    // the azimuth it lies at
  float limit = 0;   // L_c, the caustic's intensity limit
  float fade = 0;    // t, 1 below eta' = 2, fading out over fadeRange above

  HairCaustic(const HairCrossSection& x, float w, float fadeRange, float causticLimit);
};

}  // namespace TUtils
