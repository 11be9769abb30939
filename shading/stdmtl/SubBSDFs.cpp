// The standard material's layers as BSDFs of their own, for a core that
// samples the material itself: the reflection and the refraction layer
// (handed out by getSubBRDF) and the diffuse layer (kept in the record).
// Each gives the colour it takes, evaluates light for its own layer, and
// spawns and aims the children that sample it. Behind the reflection
// layer's weight the refraction layer's share (refractRaw) gives the
// material's own refraction, so the layers add up to the material.
#include "shading/stdmtl/DRR_BRDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Splits shading into stacked layers that read their settings from the sampler owning them.
// getNumSubBRDFs links the layers to that owner, which has to happen before they are used. In each
// layer eval adds its light and dims what goes on to the layer below, getNewContext decides
// whether a child ray is worth spawning, and setupContext then aims that child for a sample,
// returning 0 to drop it. The refraction layer also carries state from getNewContext to
// setupContext, so those two calls must stay in that order.
constexpr int diffuseStreamId = 0x6d2f;
constexpr float mirrorProbability = 1e18f;

// The clamp makes a layer brighter than 1 pass nothing on: 1.2 gives 0, not a negative light.
Color oneMinusClamped(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}

// What every child of a layer gets: the channel bit of the "all channels"
// alpha mode and the environment override.
TeskContext* dressChild(const DRR_BRDFSampler& b, const TeskContext& rc, TeskContext* child, int affectAlpha) {
  if (!child) return nullptr;
  if (affectAlpha == 2) child->channelFlags |= rc.channelFlags & channelFlagAllChannels;
  child->setEnvironmentOverride(b.envOverride, b.envPriority, true);
  return child;
}

// A layer of colour `layer` lets the light through to the layers below by 1 - layer.
Color passLight(const Color& result, const Color& layer, Color& lightColor, Color& origLightColor) {
  const Color through = oneMinusClamped(layer);
  // Taken before the light is dimmed, since this layer sees it in full. A layer of 0.3 leaves 0.7
  // of the light, and a second one of 0.5 leaves 0.35.
  const Color r = result * lightColor;
  lightColor = lightColor * through;
  origLightColor = origLightColor * through;
  return r;
}

void aimAlong(TeskContext& child, const Vector& dir, double maxDistance) {
  child.setRayDirection(dir);
  child.rayMin = 0;
  child.rayMax = maxDistance;
}

}  // namespace

int DRR_BRDFSampler::getNumSubBRDFs() {
  // The diffuse layer is linked as well, although it is not counted in the 2 returned and
  // getSubBRDF does not hand it out.
  reflectBRDF.owner = refractBRDF.owner = diffuseBRDF.owner = this;
  return 2;
}

BRDFSampler* DRR_BRDFSampler::getSubBRDF(int index, Color& weight) {
  weight = Color(1.0f);
  if (index == 0) return &reflectBRDF;
  if (index == 1) return &refractBRDF;
  return nullptr;
}

// --- Reflection ---

Color ReflectBRDF::getLightMult(Color& weight) {
  weight = weight * oneMinusClamped(owner->reflect);
  return owner->reflect;
}

Color ReflectBRDF::getTransparency(const TeskContext&) { return oneMinusClamped(owner->reflect); }

int ReflectBRDF::getSubdivs(const TeskContext&) { return owner->reflectSubdivs; }

Color ReflectBRDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
                        int flags) {
  Color result(0.0f);
  const float cosL = float(std::max(0.0, dotd(L, owner->normal)));
  // Without the specular flag the layer adds nothing, yet passLight still dims the light, so the
  // layers below get the same share whatever the flags.
  if (flags & evalFlagSpecular) result = owner->highlightLight(rc, cosL, L, pL);
  return passLight(result, owner->reflect, lightColor, origLightColor);
}

TeskContext* ReflectBRDF::getNewContext(TeskContext& rc, int& streamId, int pass) {
  DRR_BRDFSampler& b = *owner;
  if (pass == 2 || !b.reflectTracingWork || rc.rayDepth >= b.reflectDepth || !b.aboveCutoff(b.reflect)) return nullptr;
  TeskContext* child = nullptr;
  if (b.glossyReflect) {
    if (!b.reflectionDrawnByCore()) return nullptr;
    b.setupReflectionSampler();
    b.reflectionIntegrator.owner = &b;
    b.reflectionIntegrator.flags = rayFlagSeesEnvironment;
    b.reflectionIntegrator.alphaSum = Color(0.0f);
    const unsigned flags = b.reflectionIntegrator.flags | rayFlagGlossy | rayFlagReflection |
                           b.glossyGiFlags(rc, b.reflectGiCaustics);
    child = rc.newSpawnContext(rayKindGlossy, b.reflectionLobeSums().filter, flags, b.reflectionLobeAxis());
  } else {
    child = rc.newSpawnContext(rayKindCamera, b.reflect, rayFlagSeesEnvironment | rayFlagReflection, b.reflectDir);
  }
  streamId = reflectionStreamId;
  return dressChild(b, rc, child, b.reflectAffectAlpha);
}

float ReflectBRDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  DRR_BRDFSampler& b = *owner;
  Vector R = b.reflectDir;
  float prob = mirrorProbability, weight = 1;
  // A sharp reflection keeps the preset direction, weight 1 and the huge mirror probability; a
  // glossy one has all three replaced by the draw, and a failed draw drops the sample.
  if (b.glossyReflect && !b.drawReflection(u, child.getDMCParam(1), parent.rayDir, R, prob, weight)) return 0;
  child.sampleProbability = prob;
  child.colorMultiplier = Color(weight);
  reflectDifferentials(parent, child, parent.rayDir, R);
  aimAlong(child, R, b.dimDistanceOn ? double(b.dimDistance) : 1e18);
  return 1;
}

// --- Refraction ---

Color RefractBRDF::getLightMult(Color& weight) {
  weight = weight * oneMinusClamped(owner->refract);
  return owner->refract;
}

Color RefractBRDF::getTransparency(const TeskContext&) { return oneMinusClamped(owner->refract); }

int RefractBRDF::getSubdivs(const TeskContext&) { return owner->refractSubdivs; }

Color RefractBRDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
                        int flags) {
  Color result(0.0f);
  if (flags & evalFlagSpecular) result = owner->insideRefractionLight(rc, L, pL);
  return passLight(result, owner->refract, lightColor, origLightColor);
}

TeskContext* RefractBRDF::getNewContext(TeskContext& rc, int& streamId, int pass) {
  DRR_BRDFSampler& b = *owner;
  if (pass == 2 || !b.refractTracing || rc.rayDepth >= refractionDepthCap ||
      !b.aboveCutoff(b.refract))
    return nullptr;
  streamId = refractionStreamId;
  TeskContext* child = nullptr;
  const unsigned sharpFlags = rayFlagSeesEnvironment | rayFlagRefraction;
  // Past the refraction depth the ray goes straight on along its old direction, unless an exit
  // colour is set, in which case nothing is traced. refractionDepthCap above ends these straight
  // rays too.
  if (rc.rayDepth >= b.refractDepth) {
    if (b.refractExitColorOn) return nullptr;
    child = rc.newSpawnContext(rayKindCamera, b.refractRaw, sharpFlags, rc.rayDir);
  } else if (b.glossyRefract) {
    b.setupRefractionSamplers(true);
    unsigned flags = rayFlagSeesEnvironment | rayFlagGlossy | rayFlagRefraction | b.glossyGiFlags(rc, b.refractGiCaustics);
    if (b.translucencyMode) flags |= rayFlagInsideTranslucent;
    child = rc.newSpawnContext(rayKindGlossy, b.refractRaw, flags, b.refractionIntegrator.axis);
    // Children of a ray of all wavelengths draw a wavelength per sample.
    drawsWavelength = b.dispersionOn && rc.wavelength == 0;
    // Kept because setupContext multiplies a spectral weight into the path multiplier; starting
    // from this base keeps the weights of successive samples from piling up.
    if (child) basePathMultiplier = child->pathMultiplier;
  } else {
    child = rc.newSpawnContext(rayKindCamera, b.refractRaw, b.translucencyMode ? sharpFlags | rayFlagInsideTranslucent
                                                                                 : sharpFlags,
                               b.refractDir);
  }
  return dressChild(b, rc, child, b.refractAffectAlpha);
}

float RefractBRDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  DRR_BRDFSampler& b = *owner;
  // Must agree with the branches in getNewContext: only its glossy branch prepares the samplers
  // and the wavelength state used further down.
  if (parent.rayDepth >= b.refractDepth || !b.glossyRefract) {
    if (b.refractAffectShadows) child.sampleProbability = parent.sampleProbability;
    aimAlong(child, parent.rayDepth >= b.refractDepth ? parent.rayDir : b.refractDir, 1e18);
    return 1;
  }
  const float v = child.getDMCParam(1);
  Vector R;
  if (!b.dispersionOn) {
    float prob = 0;
    if (!b.refractionIntegrator.lobe.drawDirection(u, v, parent.sampleProbability, R, prob)) return 0;
    child.sampleProbability = prob;
  } else {
    const BlinnDiffractionSampler& d = b.refractionIntegrator.dispersion;
    // A ray that already has a wavelength keeps it; otherwise the third random number picks one
    // evenly across the range, starting at the shortest.
    const float lambda = drawsWavelength ? shortestWavelength + wavelengthRange * child.getDMCParam(2) : child.wavelength;
    if (!d.drawDirection(u, v, lambda, parent.rayDir, parent.rayresult.backFace != 0, R)) return 0;
    if (drawsWavelength) {
      // The wavelength's spectral weight filters what the child sees.
      const Color W = BlinnDiffractionSampler::spectralWeight(lambda);
      child.wavelength = lambda;
      child.colorMultiplier = W;
      child.pathMultiplier = basePathMultiplier * W;
    }
  }
  child.rayDirDx = child.rayDirDy = Vector();
  aimAlong(child, R, 1e18);
  return 1;
}

// --- Diffuse ---

Color DiffuseBRDF_name_in_use::getDiffuseColor(Color& weight) {
  // The bottom layer takes all the weight that is left, so the product has to be formed before the
  // weight is cleared.
  const Color result = owner->diffuseIn * weight;
  weight = Color(0.0f);
  return result;
}

int DiffuseBRDF_name_in_use::getSubdivs(const TeskContext&) { return owner->diffuseSubdivs; }

Color DiffuseBRDF_name_in_use::eval(const TeskContext&, const Vector& L, Color& lightColor, Color& origLightColor,
                                    float pL, int flags) {
  Color result(0.0f);
  if (flags & evalFlagDiffuse) {
    const float r = owner->roughness;
    const float cosL = float(std::max(0.0, dotd(L, owner->normal)));
    // The factor (2-r)/2 lowers the lobe as roughness grows: 1 at r = 0, 0.5 at r = 1.
    float f = diffuseFalloff(cosL, r) * (2 - r) * 0.5f;
    if (owner->misOn) f *= lobeMisWeight(cosL, pL);
    result = owner->diffuseIn * f * lightColor;
  }
  // Cleared even without the diffuse flag, since no layer lies below this one.
  lightColor = origLightColor = Color(0.0f);
  return result;
}

TeskContext* DiffuseBRDF_name_in_use::getNewContext(TeskContext& rc, int& streamId, int pass) {
  if (pass != 1) return nullptr;
  streamId = diffuseStreamId;
  return rc.newSpawnContext(rayKindGlossy, owner->diffuseIn, rayFlagSeesEnvironment | rayFlagGI, owner->normal);
}

float DiffuseBRDF_name_in_use::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  const float phi = twoPi * child.getDMCParam(1);
  Vector R;
  // A hit flagged as other but not as surface has no side to face, so directions cover the whole
  // sphere evenly. Probabilities are in units of 1/(2 pi): the even sphere, 1/(4 pi), gives 0.5,
  // and the cosine lobe below, c/pi, gives 2c. There u = 0.25 yields c = 0.5 and probability 1.
  const bool sphere = (parent.hitFlags & (hitFlagSurface | hitFlagOther)) == hitFlagOther;
  if (sphere) {
    const float c = 2 * (u - 0.5f), s = std::sqrt(std::max(0.0f, 1 - c * c));
    R = Vector(std::cos(phi) * s, std::sin(phi) * s, c);
    child.sampleProbability = 0.5f;
  } else {
    const LobeFrame f(owner->normal);
    const float c = std::sqrt(u);
    R = f.direction(c, phi);
    child.sampleProbability = 2 * c;
    // A bent shading normal can send directions under the real surface; those are dropped, with a
    // small tolerance for grazing ones. The negated comparison also rejects a NaN.
    if (!(dotf(R, owner->geomNormal) > -0.001f)) return 0;
  }
  reflectDifferentials(parent, child, parent.rayDir, R);
  aimAlong(child, R, 1e18);
  return 1;
}

}  // namespace TUtils
