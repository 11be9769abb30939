// The BSDF of BRDFHair2 at one shading point: a strand as a rough dielectric
// cylinder with three specular lobes, R (reflection at the surface), TT
// (through the fibre) and TRT (one internal reflection, with its caustic
// glints), each a longitudinal Gaussian about a shifted half angle times an
// azimuthal term from the paths through the cross-section
// (HairLobeMath.h), and a diffuse term; colour comes from absorption inside
// the fibre. The strand's fields and sides are HairBSDFBase's. Used through
// PoolElement; BRDFHair2::initBSDF fills, besides the base's fields (angles
// in radians):
//   ior                                  the fibre's index of refraction
//   rShift, ttShift, trtShift            the lobes' longitudinal shifts
//   rWidth, ttWidth, trtWidth            their widths (standard deviations)
//   rMult, ttMult, trtMult, diffuseMult  multipliers
//   causticLimit, azimuthalWidth, glintScale, fadeRange   the TRT caustic
//   absorption                           the absorption at the shading point
//
// Threads: an element belongs to one shading point of one thread.
#pragma once
#include "shading/materials/brdfhair/HairBSDFBase.h"

namespace TUtils {

class MayaHairBSDF2 : public HairBSDFBase {
public:
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  // The three lobes' sum for light from L seen along V (both unit), before
  // the light colour; black where a lobe is undefined (a direction along the
  // strand, a grazing half difference angle).
  Color specularLobes(const Vector& L, const Vector& V) const;

  float ior = 1.55f;
  float rShift = 0, ttShift = 0, trtShift = 0;
  float rWidth = 0, ttWidth = 0, trtWidth = 0;
  float rMult = 1, ttMult = 1, trtMult = 1, diffuseMult = 1;
  float causticLimit = 0.5f;
  float azimuthalWidth = 0;
  float glintScale = 0.5f;
  float fadeRange = 0.2f;
  Color absorption;
};

}  // namespace TUtils
