/*
 * Carries the steps glossy reflections have in common, from the decision to make a child to the
 * final colour. mayMakeChild comes first and clears lastChild, then adoptChild records the spawned
 * ray there, and fadeTraced reads it once the trace is done. traceGlossy selects between exit
 * colour, map and core sampling.
 */
#include "shading/brdflib/GlossyReflectionBSDF.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/BSDFSideRule.h"
#include "shading/brdflib/DistanceFade.h"
#include "shading/brdflib/GlossyShading.h"

namespace TUtils {

Color GlossyReflectionBSDF::getDiffuseColor(Color& lightMult) {
  passGlossyTransmission(subdivs, transmissionColor, lightMult);
  return Color(0.0f);
}

Color GlossyReflectionBSDF::getLightMult(Color& lightMult) {
  return glossyLightMult(noReflection, subdivs, filterColor, transmissionColor, lightMult);
}

BRDFSampler* GlossyReflectionBSDF::getBRDF(BSDFSide side) {
  return bsdfAnswersSide(sideSelect, backSide, side) ? this : nullptr;
}

void GlossyReflectionBSDF::traceGlossy(TeskContext& rc, int doDiffuse, int traced, float sampling) {
  // The depth limit counts only when reflections are traced; otherwise the map or the core sampler
  // is still asked.
  if (traced && rc.rayDepth >= maxDepth)
    shadeGlossyExit(rc, *this, exitColor, filterColor);
  else if (glossyMap)
    shadeGlossyFromMap(rc, *this, *glossyMap, doDiffuse, sampling, filterColor);
  else
    BRDFSampler::traceForward(rc, doDiffuse);
}

int GlossyReflectionBSDF::subdivsFor(const TeskContext& rc, float sampling) const {
  if ((rc.rayType == rayKindGlossyMap && !glossyMap) || (rc.rayFlags & rayFlagPassThrough) || sampling < 0) return 0;
  return subdivs;
}

Color GlossyReflectionBSDF::fadeTraced(const Color& traced, float sampling) const {
  if (sampling > 0) return traced;
  // Reads lastChild, so the fade has to happen while that child is still held.
  return fadeTracedToEnvironment(lastChild, distanceLimit, maxDistance, falloff, traced);
}

bool GlossyReflectionBSDF::mayMakeChild(const TeskContext& rc, int pass, int traced) {
  lastChild = nullptr;
  if (pass == 2 || traced != 1 || noReflection || subdivs == 0) return false;
  const Color& m = rc.pathMultiplier;
  return !(cutoff >= (filterColor.r * m.r + filterColor.g * m.g + filterColor.b * m.b) / 3);
}

TeskContext* GlossyReflectionBSDF::adoptChild(const TeskContext& rc, TeskContext* child, int& outStreamId) {
  if (!child) return nullptr;
  lastChild = child;
  child->rayMin = 0;
  child->rayMax = distanceLimit ? double(maxDistance) : 1e18;
  child->rayOrigin = rc.rayresult.hitPoint;
  outStreamId = streamId;
  return child;
}

void GlossyReflectionBSDF::setupMirrorChild(const TeskContext& parent, TeskContext& child) const {
  const Vector R = glossyMirrorDirection(parent.rayDir, normal, gnormal);
  setReflectDerivs(parent, child, R, 0, 1e18);
  child.setRayDirection(R);
  child.rayOrigin = parent.rayresult.hitPoint;
  child.rayMin = 0;
  // Replaces the open range given to setReflectDerivs, so the distance limit applies to the trace
  // but not to the derivatives.
  child.rayMax = distanceLimit ? double(maxDistance) : 1e18;
  child.sampleProbability = 1e18f;
}

void GlossyReflectionBSDF::limitChildDistance(TeskContext& child) const {
  if (!distanceLimit) return;
  const float w2 = child.getDMCParam(2);
  child.rayMin = 0;
  // Spreads the ray ends over the falloff zone: with maxDistance 10, falloff 0.2 and a number of
  // 0.5, the ray ends at 9.
  child.rayMax = (1 - falloff * w2) * double(maxDistance);
}

}  // namespace TUtils
