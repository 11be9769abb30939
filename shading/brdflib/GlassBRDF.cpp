/*
 * Traces clear glass with one unsampled child ray per hit. getNewContext runs its refusals, then
 * leaves the continuation in the base's direction fields; setupContext copies those fields into
 * the child, so it relies on getNewContext having run for the same hit.
 */
#include "shading/brdflib/GlassBRDF.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

void GlassBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  if (!traceForwardRefract(rc)) BRDFSampler::traceForward(rc, doDiffuse);
}

int GlassBRDF::getSubdivs(const TeskContext&) { return 0; }

int GlassBRDF::getTraceKind(const TeskContext&) { return rayKindCamera; }

TeskContext* GlassBRDF::getNewContext(TeskContext& rc, int&, int pass) {
  if (pass == 2 || !traceSwitch || rc.rayDepth >= refractionDepthCap) return nullptr;
  const Color& w = rc.rayWeight;
  // Mean over the three channels: a grey filter of 0.4 at ray weight 0.002 gives 0.0008, which the
  // default cutoff of 0.001 stops.
  const float seen = (refractionColor.r * w.r + refractionColor.g * w.g + refractionColor.b * w.b) / 3;
  if (seen <= cutoff) return nullptr;
  const ShadingOptions& options = rc.getOptions();
  if ((rc.rayFlags & rayFlagGI) && !options.refractGI) return nullptr;
  if (!options.reflectionRefraction) return nullptr;

  // Must precede the spawn, which uses the direction and the flags it sets.
  continuationDirection(rc);
  TeskContext* child = rc.newSpawnContext(getTraceKind(rc), refractionColor, continuationFlags(), refractDir);
  if (!child) return nullptr;
  child->sampleProbability = childSampleProbability;
  if (alphaMode == 2) child->channelFlags |= rc.channelFlags & channelFlagAllChannels;
  return child;
}

float GlassBRDF::setupContext(const TeskContext& parent, TeskContext& child, float, int) {
  child.rayDirDx = refractDirDx;
  child.rayDirDy = refractDirDy;
  child.setRayDirection(refractDir);
  child.rayOrigin = parent.rayresult.secondHitPoint;
  child.rayMin = 0;
  child.rayMax = double(1e18f);
  return 1;
}

}  // namespace TUtils
