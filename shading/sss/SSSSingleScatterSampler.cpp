/*
 * Estimates the light scattered once along a ray segment by picking a random distance, lighting
 * the phase function there and dividing by the density of that pick.
 */
#include "shading/sss/SSSSingleScatterSampler.h"

#include "platform/core/LayeredBSDF.h"
#include "platform/core/TeskContext.h"
#include "shading/sss/PhaseFunctionBRDF.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// A sample whose weights average below it adds nothing worth the lights.
constexpr float smallestWeight = 0.001f;

}  // namespace

Color SSSSingleScatterSampler::sample(TeskContext&, TeskContext& child, float u, float& weight) {
  weight = 1;  // a black sample counts too
  return sampleAt(child, u);
}

Color SSSSingleScatterSampler::sampleAt(TeskContext& rc, float u) {
  float sigmaMin = 0;
  // Taking the smallest extinction keeps the weight of each attenuated channel at or below 1 /
  // sigmaMin.
  for (float s : {sigmaT.r, sigmaT.g, sigmaT.b})
    if (s > 0 && (sigmaMin == 0 || s < sigmaMin)) sigmaMin = s;
  if (!(sigmaMin > 0) || !(u > 0) || !std::isfinite(sigmaMin)) return Color(0.0f);
  const double t = -std::log(double(u)) / sigmaMin;
  if (!(t <= maxDistance)) return Color(0.0f);
  // For sigmaT (2, 1, 0.5) and u 0.5, t is about 1.386, pdf 0.25 and w (0.25, 1, 2).
  const double pdf = double(sigmaMin) * u;
  const Color w(float(std::exp(-double(sigmaT.r) * t) / pdf), float(std::exp(-double(sigmaT.g) * t) / pdf),
                float(std::exp(-double(sigmaT.b) * t) / pdf));
  // Tested before the move, so a rejected sample leaves the hit where it was.
  if ((w.r + w.g + w.b) / 3 < smallestWeight) return Color(0.0f);
  rc.moveHitAlongRay(t);
  const Color l1 = rc.evalLight(phase, TeskContext::LightScope::sceneLights);
  Color l2;
  {
    const HitFromOtherSide other(rc, true);
    l2 = rc.evalLight(phase, TeskContext::LightScope::sceneLights);
  }
  return w * (l1 + l2) * 0.5f;
}

}  // namespace TUtils
