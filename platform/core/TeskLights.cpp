/*
 * Evaluates direct light by averaging jittered samples through a BRDF. LightSampler::eval gets one
 * shadow context from init and reuses it for the whole loop: sample may prepare a ray there, the
 * ray is traced, result reads the outcome, and the BRDF weighs it. evalLightSamples runs a similar
 * stratified average for a callback that does its own shadowing.
 */
#include "platform/core/TeskLights.h"
#include "framework/base/Subdivisions.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskShading.h"

#include <algorithm>

namespace TUtils {

RenderChannelInterface::~RenderChannelInterface() = default;

namespace {

// The stratum i of n jittered by the shadow context's own sample number.
float stratified(TeskContext& shadow, int i, int n) {
  // For i = 2, n = 4 and a sample number of 0.5 this gives 0.625. The limit is the largest float
  // below 1, because rounding in the last stratum could otherwise reach 1.
  return std::min((float(i) + shadow.getDMCParam(0)) / float(n), 0.99999994f);
}

// The BRDF's answer to one light sample: one eval with the sample's flags,
// or, where the sample weighs diffuse and specular light apart, one per part.
Color evalSampleThroughBRDF(TeskContext& rc, BRDFSampler& brdf, LightSample& s) {
  const int parts = s.flags & (lightFlagDiffuse | lightFlagSpecular);
  if (!parts) return Color(0.0f);
  if (s.diffuseContribution == 1 && s.specularContribution == 1)
    return brdf.eval(rc, s.dir, s.color, s.unshadowed, s.density, parts);
  Color total;
  if (parts & lightFlagDiffuse) {
    // Shadowed and unshadowed light take the same factor, so their ratio stays that of the sample.
    Color c = s.color * s.diffuseContribution, u = s.unshadowed * s.diffuseContribution;
    total += brdf.eval(rc, s.dir, c, u, s.density, evalFlagDiffuse);
  }
  if (parts & lightFlagSpecular) {
    Color c = s.color * s.specularContribution, u = s.unshadowed * s.specularContribution;
    total += brdf.eval(rc, s.dir, c, u, s.density, evalFlagSpecular);
  }
  return total;
}

}  // namespace

Color TeskContext::evalLightSamples(LightSampleCallback& sampler, TeskContext& shadow, int n, int samplerId) {
  // This path takes a single sample at 0 and never calls scale.
  if (n <= 0) return sampler.evalSample(*this, shadow, 0.0f);
  Color sum;
  for (int i = 0; i < n; i++) sum += sampler.evalSample(*this, shadow, stratified(shadow, i, n));
  const float f = 1.0f / float(n);
  // The callback's own accumulations need the same averaging as the returned sum.
  sampler.scale(f);
  return sum * f;
}

float LightSampler::getDMCParam(LightSampler*, TeskContext& shadowContext, int dimension) {
  return shadowContext.getDMCParam(dimension);
}

Color LightSampler::eval(TeskContext& rc, BRDFSampler& brdf) {
  int samplerId = 0, flags = 0;
  TeskContext* shadow = init(rc, brdf, samplerId, flags);
  if (!shadow) return Color(0.0f);
  const int subdivs = std::max(0, getSubdivs());
  const int n = std::max(1, squaredSubdivs(subdivs));
  Color sum;
  for (int i = 0; i < n; i++) {
    // Without this reset, a sample that prepares no ray would trace the previous sample's.
    shadow->shadowRayPrepared = false;
    shadow->shadowOpacity = Color(0.0f);
    // A skipped sample still counts in n: one contributing sample of four yields a quarter of its
    // light.
    if (sample(rc, *shadow, n == 1 ? shadow->getDMCParam(0) : stratified(*shadow, i, n)) == 0) continue;
    if (shadow->shadowRayPrepared)
      shadow->traceShadowRay(TraceRay(shadow->shadowRay.p, shadow->shadowSegment), shadow->shadowStart,
                             shadow->shadowEnd, &rc.rayresult);
    LightSample s;
    result(*shadow, s);
    sum += evalSampleThroughBRDF(rc, brdf, s);
  }
  rc.releaseShadowContext(shadow);
  return sum * (1.0f / float(n));
}

float getDMCValue(TeskContext& shadowContext, int dimension) { return shadowContext.getDMCParam(dimension); }

int determineMotionBlurSamples(const TeskSequenceData& sdata, int requested) {
  if (!sdata.motionBlur.on) return 1;
  if (requested >= 1) return requested;
  return std::max(1, sdata.motionBlur.geomSamples);
}

}  // namespace TUtils
