// The standard material's traced layers, their sharp cases: the mirror
// reflection and the clear refraction of one shading point, with their depth
// limits, exit colours, cutoff, distance dimming, environment override and
// alpha and channel propagation.
#include "shading/stdmtl/DRR_BRDF.h"

#include "platform/core/TeskContext.h"
#include "shading/stdmtl/LobeSamplers.h"

#include <algorithm>

namespace TUtils {

namespace {

// Children of the traced layers: a mirror reflection, a refraction, and a
// refraction into a translucent object. All see the environment unless the
// spawner wants their alpha.
constexpr unsigned mirrorReflectionFlags = rayFlagSeesEnvironment | rayFlagReflection;
constexpr unsigned refractionFlags = rayFlagSeesEnvironment | rayFlagRefraction;
constexpr unsigned translucentRefractionFlags = refractionFlags | rayFlagInsideTranslucent;

// A shadow pass-through ray that carries no diffuse photon: with
// refract_affect_shadows its light passes by the shadow transparency, not
// by a traced refraction.
constexpr unsigned shadowPassMask = rayFlagPassThrough | rayFlagDiffusePhoton;

// Rays off the camera path integrate their glossy layers rather than ask an
// interpolation map: GI, pass-through and glossy rays, and the core's marked ones.
constexpr unsigned offCameraPathMask = rayFlagGI | rayFlagPassThrough | rayFlagGlossy | rayFlagNonCameraPath;

// The sample probability of a mirror direction.
constexpr float mirrorProbability = 1e18f;

float layerAverage(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }

Color oneMinusLayer(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}

}  // namespace

bool DRR_BRDFSampler::aboveCutoff(const Color& layer) const {
  return cutoff < layerAverage(layer * context->pathMultiplier);
}

void DRR_BRDFSampler::propagateChannels(TeskContext& rc, TeskContext& child, const Color& layer) {
  ShadeResult& r = child.mtlresult;
  r.color = r.color * layer;
  r.transparency = r.transparency * layer;
  r.alpha = r.alpha * layer;
  r.alphaTransparency = r.alphaTransparency * layer;
  if (!child.channels) return;
  child.channels->scaleColor(layer);
  if (rc.channels) rc.channels->merge(*child.channels, rc.mtlresult.transparency);
}

Color DRR_BRDFSampler::traceReflection(Color& weight, Color* alphaOut) {
  TeskContext& rc = *context;
  if (!reflectTracingWork) return Color(0.0f);
  if (rc.rayDepth >= reflectDepth) return reflectExitColor;
  if (!aboveCutoff(reflect)) return Color(0.0f);
  if (glossyReflect) return traceGlossyReflection(weight, alphaOut);

  TeskContext* child = rc.newSpawnContext(rayKindCamera, reflect, mirrorReflectionFlags, reflectDir);
  if (!child) return Color(0.0f);
  if (reflectAffectAlpha == 2) child->channelFlags |= rc.channelFlags & channelFlagAllChannels;
  if (alphaOut) child->rayFlags &= ~rayFlagSeesEnvironment;
  child->setEnvironmentOverride(envOverride, envPriority, true);
  reflectDifferentials(rc, *child, rc.rayDir, reflectDir);
  child->sampleProbability = mirrorProbability;

  Color c = child->traceUnitDir(reflectDir, 0, dimDistanceOn ? double(dimDistance) : 1e18);
  Color T = child->mtlresult.alpha;
  // Over the last falloff share of the distance the reflection fades into
  // what lies behind: the environment, or nothing when its alpha counts.
  if (dimDistanceOn) c = fadeWithDistance(*child, dimDistance, dimFalloff, c, T);
  weight = weight * oneMinusLayer(T) * reflect;
  if (alphaOut) *alphaOut = T * reflect;
  if (reflectAffectAlpha == 2) propagateChannels(rc, *child, reflect);
  rc.releaseContext(child);
  return c;
}

Color DRR_BRDFSampler::traceSharpRefraction(Color& weight, const Vector& dir, unsigned flags) {
  TeskContext& rc = *context;
  TeskContext* child = rc.newSpawnContext(rayKindCamera, refract, flags, dir);
  if (!child) {
    weight = Color(0.0f);
    return Color(0.0f);
  }
  if (refractAffectAlpha == 2) child->channelFlags |= rc.channelFlags & channelFlagAllChannels;
  child->setEnvironmentOverride(envOverride, envPriority, true);
  // The light behind passes through shadow rays then: what the refracted ray
  // sees of it counts as the spawner's own ray would.
  if (refractAffectShadows) child->sampleProbability = rc.sampleProbability;
  const Color c = child->traceUnitDir(dir, 0, 1e18);
  weight = weight * oneMinusLayer(child->mtlresult.alpha);
  if (refractAffectAlpha == 2) propagateChannels(rc, *child, refract);
  rc.releaseContext(child);
  weight = weight * refract;
  return c;
}

Color DRR_BRDFSampler::traceRefraction(Color& weight, Color*) {
  TeskContext& rc = *context;
  if (!refractTracing || rc.rayDepth >= refractionDepthCap || !aboveCutoff(refract)) {
    weight = Color(0.0f);
    return Color(0.0f);
  }
  if (refractAffectShadows && (rc.rayFlags & shadowPassMask) == rayFlagPassThrough) return Color(0.0f);
  if (rc.rayDepth >= refractDepth) {
    if (refractExitColorOn) return refractExitColor;
    // Past the depth the material is transparent: the ray goes on unbent.
    return traceSharpRefraction(weight, rc.rayDir, refractionFlags);
  }
  if (glossyRefract) return traceGlossyRefraction(weight);
  return traceSharpRefraction(weight, refractDir, translucencyMode ? translucentRefractionFlags : refractionFlags);
}

Color DRR_BRDFSampler::traceGlossyReflection(Color& weight, Color* alphaOut) {
  TeskContext& rc = *context;
  setupReflectionSampler();
  reflectionIntegrator.owner = this;
  reflectionIntegrator.flags = alphaOut ? 0u : unsigned(rayFlagSeesEnvironment);
  reflectionIntegrator.alphaSum = Color(0.0f);
  if (!(rc.rayFlags & offCameraPathMask) && reflInterpolationOn && reflMap) {
    reflectionIntegrator.flags |= rayFlagInterpolated;
    return reflMap->interpolate(rc, reflectionIntegrator, reflectGlossiness, reflect);
  }
  const Color c = sampleReflectionIrradiance(rc, nullptr);
  const Color a = reflectionIntegrator.alphaSum;
  weight = weight * oneMinusLayer(a) * reflect;
  if (alphaOut) *alphaOut = a * reflect;
  return c;
}

Color DRR_BRDFSampler::traceGlossyRefraction(Color& weight) {
  TeskContext& rc = *context;
  setupRefractionSamplers(false);
  if (!(rc.rayFlags & offCameraPathMask) && refrInterpolationOn && refrMap) {
    refractionIntegrator.flags |= rayFlagInterpolated;
    weight = Color(0.0f);
    return refrMap->interpolate(rc, refractionIntegrator, refractGlossiness, refract);
  }
  const Color c = refractionIntegrator.run(rc, nullptr);
  weight = weight * oneMinusLayer(refractionIntegrator.alphaSum) * refract;
  return c;
}

}  // namespace TUtils
