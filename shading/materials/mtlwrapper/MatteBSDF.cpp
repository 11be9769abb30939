/*
 * Adds up, light by light, how much light reaches a matte point with and without its shadows.
 * startCollecting has to come first, since it zeroes the sums and stores the normal that eval
 * weighs by. After that eval adds samples to the current light's sums, multiplyLight scales those,
 * and lightFinished moves them into the totals that shadeMatte compares.
 */
#include "shading/materials/mtlwrapper/MatteBSDF.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskFragment.h"

#include <algorithm>

namespace TUtils {

void MatteBSDF::startCollecting(const Vector& shadingNormal, bool misOn) {
  collecting = 1;
  filter = Color(0.0f);
  lightSum = unshadowedSum = shadowedTotal = unshadowedTotal = Color(0.0f);
  mis = misOn ? 1 : 0;
  normal = shadingNormal;
}

BRDFSampler* MatteBSDF::getBRDF(BSDFSide side) {
  if (!base || collecting) return this;
  return base->getBRDF(side);
}

TeskVolume* MatteBSDF::getVolume(const TeskContext& rc) { return base ? base->getVolume(rc) : nullptr; }

Color MatteBSDF::lightMult(Color& weight) {
  if (!collecting) return Color(0.0f);
  const Color w = weight;
  weight = weight * filter;
  return w;
}

Color MatteBSDF::eval(const TeskContext&, const Vector& direction, Color& light, Color& unshadowedLight,
                      float probLight, int flags) {
  if (!collecting) return Color(0.0f);
  double w = std::max(0.0, dotd(direction, normal));
  if (mis) {
    // In double precision: a light no sampling competes with has 1e18.
    const double p2 = double(probLight) * probLight;
    // Power heuristic against a density of 2 * cos: with cos 1 and probLight 2, w becomes 1 * 4 /
    // (4 + 4) = 0.5, while a huge probLight leaves the cosine nearly unchanged.
    w = w * p2 / (4 * w * w + p2);
  }
  const float wf = float(w);
  if (flags & evalFlagDiffuse) {
    lightSum += light * wf;
    unshadowedSum += unshadowedLight * wf;
  }
  // Taken before light is overwritten, because startCollecting makes filter black and the product
  // below is then zero.
  const Color answer = light * wf;
  light = light * filter;
  unshadowedLight = unshadowedLight * filter;
  return answer;
}

void MatteBSDF::multiplyLight(float k) {
  lightSum *= k;
  unshadowedSum *= k;
}

void MatteBSDF::lightFinished(int) {
  shadowedTotal += lightSum;
  unshadowedTotal += unshadowedSum;
  lightSum = unshadowedSum = Color(0.0f);
}

void MatteBSDF::traceForward(TeskContext& rc, int) {
  ShadeResult& r = rc.mtlresult;
  r.color = r.transparency = r.alphaTransparency = Color(0.0f);
  if (mode == 1) {
    r.alpha = Color(1.0f);
    return;
  }
  r.alpha = Color(0.0f);
  if (rc.channels) rc.channels->clear(1);
}

}  // namespace TUtils
