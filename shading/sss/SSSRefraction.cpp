#include "shading/sss/SSSRefraction.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/Refraction.h"

#include <cmath>

namespace TUtils {

Vector sssRefract(const Vector& d, const Vector& n, float eta) {
  // The tangential part over (entering) or times (leaving) eta, the normal
  // part from the sine; an entering sine past 1 is taken as 0.95, whose
  // cosine is sssClampedEnteringCosine.
  Vector r;
  if (refractAboutNormal(d, n, eta, r)) return r;
  const double l = dotd(d, n);
  return d - n * float(2 * l);
}

float sssRelativeIOR(const TeskContext& rc, float eta) {
  TeskContext& c = const_cast<TeskContext&>(rc);  // the stack is only read
  TeskVolume* current = rc.currentVolume;
  if (!current) return eta;
  const double dn = dotd(rc.rayDir, rc.rayresult.gnormal);
  const bool leaving = rc.flipNormal() ? dn < 0 : dn >= 0;
  if (leaving) {
    if (c.getVolumeStack(nullptr) != current) return 1.0f;
    TeskVolume* outside = c.getVolumeStack(current);
    return outside ? eta / outside->getIOR(rc) : eta;
  }
  TeskVolume* outside = c.getVolumeStack(nullptr);
  return outside ? eta / outside->getIOR(rc) : eta;
}

float sssShadowPathFactor(float c, float eta) {
  const float radicand = 1 - (1 - c * c) / (eta * eta);
  if (!(radicand > 0)) return 0;
  return c / std::sqrt(radicand);
}

}  // namespace TUtils
