/*
 * Answers light samples with a cosine-power highlight and scatters reflection rays in a lobe of
 * the same form, each with its own exponent. getNewContext has to run before setupContext, because
 * it stores the lobe frame from which setupContext builds directions. Tracing, fading and child
 * bookkeeping go through inherited helpers.
 */
#include "shading/brdflib/PhongBSDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

float PhongBSDF::glossinessToExponent(float g) {
  // The early return also keeps 1 - g away from zero in the division below. Glossiness 0 gives
  // exponent 0, and 0.5 gives about 10.3.
  if (g > 0.9999f) return -1;
  return 1 / std::pow(1 - g, 3.5f) - 1;
}

Color PhongBSDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor,
                      float probLight, int flags) {
  Color result;
  const float n = hilightExponent;
  if (!noReflection && n >= 0 && (flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular)) {
    float h = std::pow(std::max(0.0f, dotf(reflectDir, L)), n) * (n + 1);
    const float cosL = dotf(L, normal);
    // With a threshold of 0.2, a cosine of 0.05 scales h by 0.25 and a negative one by 0. The test
    // for a positive threshold also prevents a division by zero.
    if (lightThreshold > 0 && lightThreshold > cosL) h *= std::max(0.0f, cosL) / lightThreshold;
    result = filterColor * lightColor * glossyLightWeight(h, probLight);
  }
  // Must follow the highlight, which uses the light colour before this layer's transmission dims
  // it.
  passGlossyTransmission(subdivs, transmissionColor, lightColor, origLightColor);
  return result;
}

void PhongBSDF::traceForward(TeskContext& rc, int doDiffuse) { traceGlossy(rc, doDiffuse, traceMode, samplingExponent); }

int PhongBSDF::getSubdivs(const TeskContext& rc) { return subdivsFor(rc, samplingExponent); }

Color PhongBSDF::filterTracedColor(const TeskContext&, const Color& traced) {
  return fadeTraced(traced, samplingExponent);
}

TeskContext* PhongBSDF::getNewContext(TeskContext& rc, int& outStreamId, int pass) {
  if (!mayMakeChild(rc, pass, traceMode)) return nullptr;
  TeskContext* child = rc.newSpawnContext(rayKindGlossyMap, filterColor, glossyChildFlags(rc, giFlagsMode), reflectDir);
  elevationLimit = std::min(std::fabs(dotf(rc.rayDir, rc.rayresult.gnormal)), lightThreshold);
  const LobeFrame frame(reflectDir);
  frameU = frame.u;
  frameV = frame.v;
  frameW = frame.w;
  sampleColor = Color(0.0f);
  return adoptChild(rc, child, outStreamId);
}

float PhongBSDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  // Handled first because an exponent of -1 would make 1 / (n + 1) below divide by zero.
  if (samplingExponent < 0) {
    setupMirrorChild(parent, child);
    return 1;
  }
  const float n = samplingExponent;
  const float v = child.getDMCParam(1);
  const float cosA = std::pow(u, 1 / (n + 1));
  // Equals (n + 1) cosA^n, the form of h in eval: for n = 1 and u = 0.5, cosA is 0.707 and this is
  // 1.414.
  child.sampleProbability = (n + 1) * std::pow(u, n / (n + 1));
  const float phi = twoPi * v;
  const float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
  Vector d = normalize(frameU * (std::cos(phi) * sinA) + frameV * (std::sin(phi) * sinA) + frameW * cosA);
  // Directions below the surface turn half a turn about the lobe axis, which
  // keeps their angle to it.
  const Vector& A = reflectDir;
  if (dotf(d, normal) < 0) d = A * (2 * dotf(d, A)) - d;
  if (dotf(d, gnormal) < 0) d = A * (2 * dotf(d, A)) - d;
  setReflectDerivs(parent, child, d, 0, 1e18);
  child.setRayDirection(d);
  limitChildDistance(child);
  return 1;
}

}  // namespace TUtils
