// The BSDF of BRDFHair at one shading point: a constant diffuse term (no
// cosine factor) plus a specular cone about the strand direction (the cone
// of mirror directions of a thin cylinder), both already weighted by the
// strand's opacity; the strand's fields and sides are HairBSDFBase's. Used
// through PoolElement; BRDFHair::initBSDF fills, besides the base's fields:
//   specular       specular colour
//   specularPower  exponent of the cone
//
// Threads: an element belongs to one shading point of one thread.
#pragma once
#include "shading/materials/brdfhair/HairBSDFBase.h"

namespace TUtils {

class MayaHairBSDF : public HairBSDFBase {
public:
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;

  Color specular;
  float specularPower = 1;
};

}  // namespace TUtils
