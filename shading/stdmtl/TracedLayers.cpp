// The standard material's traced layers, their sharp cases: the mirror
// reflection and the clear refraction of one shading point, with their depth
// limits, exit colours, cutoff, distance dimming, environment override and
// alpha and channel propagation.
#include "shading/stdmtl/DRR_BRDF.h"

#include "platform/core/TeskContext.h"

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

// The sample probability of a mirror direction.
constexpr float mirrorProbability = 1e18f;

float average(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }

Color oneMinusClamped(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}

// The direction differentials of a mirror: reflected about the unit half
// vector of the incoming and the reflected direction (left as it is when
// the two nearly cancel).
void reflectDerivatives(const TeskContext& parent, TeskContext& child, const Vector& r) {
  Vector h = r - parent.rayDir;
  const float len = h.length();
  if (len >= 1e-6f) h = h / len;
  child.rayDirDx = parent.rayDirDx - h * (2 * dotf(parent.rayDirDx, h));
  child.rayDirDy = parent.rayDirDy - h * (2 * dotf(parent.rayDirDy, h));
}

}  // namespace

bool DRR_BRDFSampler::aboveCutoff(const Color& layer) const {
  return cutoff < average(layer * context->pathMultiplier);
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
  if (glossyReflect) return Color(0.0f);

  TeskContext* child = rc.newSpawnContext(rayKindCamera, reflect, mirrorReflectionFlags, reflectDir);
  if (!child) return Color(0.0f);
  if (reflectAffectAlpha == 2) child->channelFlags |= rc.channelFlags & channelFlagAllChannels;
  if (alphaOut) child->rayFlags &= ~rayFlagSeesEnvironment;
  child->setEnvironmentOverride(envOverride, envPriority, true);
  reflectDerivatives(rc, *child, reflectDir);
  child->sampleProbability = mirrorProbability;

  Color c = child->traceUnitDir(reflectDir, 0, dimDistanceOn ? double(dimDistance) : 1e18);
  Color T = child->mtlresult.alpha;
  if (dimDistanceOn && (child->hitFlags & (hitFlagSurface | hitFlagOther))) {
    // Over the last falloff share of the distance the reflection fades into
    // what lies behind: the environment, or nothing when its alpha counts.
    const double L = double(dimFalloff) * dimDistance;
    const double hit = child->rayresult.distance;
    if (hit > dimDistance - L) {
      if (child->rayFlags & rayFlagSeesEnvironment) {
        child->completeWithEnvironment();
      } else {
        child->mtlresult.color = child->mtlresult.transparency = Color(0.0f);
        child->mtlresult.alpha = child->mtlresult.alphaTransparency = Color(0.0f);
        if (child->channels) child->channels->reset(0);
      }
      if (L > 1e-6) {
        const float k = float((dimDistance - hit) / L);
        c = c * k + child->mtlresult.color * (1 - k);
        T = T * k;
      }
    }
  }
  weight = weight * oneMinusClamped(T) * reflect;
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
  weight = weight * oneMinusClamped(child->mtlresult.alpha);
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
  if (glossyRefract) {
    weight = Color(0.0f);
    return Color(0.0f);
  }
  return traceSharpRefraction(weight, refractDir, translucencyMode ? translucentRefractionFlags : refractionFlags);
}

}  // namespace TUtils
