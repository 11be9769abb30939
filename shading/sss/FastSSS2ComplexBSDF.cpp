/*
 * Computes the reflectance of a dielectric boundary and shades the stacked layers. The subsurface
 * light total is read only after the layered traceForward, because the lights are gathered during
 * that call.
 */
#include "shading/sss/FastSSS2ComplexBSDF.h"

#include "platform/core/TeskContext.h"
#include "shading/sss/SSSRefraction.h"

#include <cmath>

namespace TUtils {

namespace {

// Below this difference from 1 an index of refraction reflects nothing.
constexpr float unitIorTolerance = 1e-6f;

}  // namespace

float sssFresnel(const Vector& dir, const Vector& gn, float ior) {
  if (std::fabs(ior - 1) < unitIorTolerance) return 0;
  const float dn = dotf(dir, gn);
  const bool entering = dn < 0;
  const Vector t = sssRefract(dir, gn, ior);
  const float tn = dotf(t, gn);
  if (!entering && tn < 0) return 1;  // total internal reflection: the mirror came back
  // An index of 1.5 counts as 1.5 going in and 0.667 coming out; at normal incidence s and q both
  // have magnitude 0.2 either way, giving 0.04.
  const float eta = entering ? ior : 1 / ior;
  const float cosI = std::fabs(dn), cosT = std::fabs(tn);
  if (cosI > 1 || cosT > 1) {
    const float r = (eta - 1) / (eta + 1);
    return r * r;
  }
  const float s = (eta * cosT - cosI) / (eta * cosT + cosI);
  const float q = (eta * cosI - cosT) / (eta * cosI + cosT);
  return (s * s + q * q) / 2;
}

void FastSSS2ComplexBSDF::traceForward(TeskContext& rc, int doDiffuse) {
  LayeredBSDF::traceForward(rc, doDiffuse);
  if (rc.channels && rc.channels->collectsChannel(channelSSSLight))
    rc.channels->addToChannel(channelSSSLight, Color(0, 0, 0) - sss.light_total);
}

}  // namespace TUtils
