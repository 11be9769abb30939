/*
 * Works out how a ray goes on through a refracting surface and what the surface answers to lights
 * and alpha. continuationDirection fills the direction fields and the total-reflection flag that
 * continuationFlags reads, so it has to come first. At the depth limit traceForwardRefract may
 * instead finish the hit with an exit colour. Both overwrite ior when the ray is in a volume, so
 * the object serves one hit at a time.
 */
#include "shading/brdflib/GlassBRDFBase.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/CameraPath.h"
#include "shading/brdflib/Refraction.h"

#include <algorithm>

namespace TUtils {

namespace {

// The flags of the continuation: totally reflected, or refracted.
constexpr unsigned reflectedRayFlags = rayFlagSeesEnvironment | rayFlagReflection;
constexpr unsigned refractedRayFlags = rayFlagSeesEnvironment | rayFlagRefraction;

// Clamping keeps a filter above 1 from giving a negative alpha: 1.2 answers 0, 0.3 answers 0.7.
Color oneMinusClamped(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}

}  // namespace

Vector GlassBRDFBase::orientedNormal(const TeskContext& rc) {
  return rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
}

float GlassBRDFBase::relativeIOR(TeskContext& rc) {
  TeskVolume* current = rc.currentVolume;
  if (!current) return ior;
  const double dn = dotd(rc.rayDir, rc.rayresult.gnormal);
  const bool flipped = rc.rayresult.normalFlipped != 0;
  // A ray running along the geometric normal goes out of the surface; a flipped hit reverses that
  // reading.
  const bool leaving = (dn >= 0 && !flipped) || (dn < 0 && flipped);
  TeskVolume* other;
  if (leaving) {
    // Inside some other volume than this surface's: the ray passes without
    // bending.
    if (rc.getVolumeStack(nullptr) != current) return 1.0f;
    other = rc.getVolumeStack(current);
  } else {
    other = rc.getVolumeStack(nullptr);
  }
  const float inside = current->getIOR(rc);
  // Leaving glass of 1.5 into a volume of 1.33 gives about 1.13; with no volume on the other side
  // the 1.5 is returned alone, as if the outside were 1.
  return other ? inside / other->getIOR(rc) : inside;
}

bool GlassBRDFBase::traceForwardRefract(TeskContext& rc) {
  if (rc.rayDepth < maxDepth) return false;
  if (colorIsBlack(firstExitColor) && !secondExitSwitch) return false;
  if (rc.currentVolume) ior = relativeIOR(rc);
  int tir = 0;
  getRefractDirDerivs(rc.rayDir, orientedNormal(rc), ior, refractDir, tir, rc.rayDirDx, rc.rayDirDy, refractDirDx,
                      refractDirDy);
  totalInternalReflection = uint8_t(tir);
  Color C(0.0f);
  // Without total reflection C stays black unless both tracing and the second exit colour are on,
  // even when the first exit colour let the hit in.
  if (tir)
    C = firstExitColor;
  else if (traceSwitch && secondExitSwitch)
    C = secondExitColor;
  shadeTransmission(rc, C);
  return true;
}

void GlassBRDFBase::continuationDirection(TeskContext& rc) {
  if (rc.currentVolume) ior = relativeIOR(rc);
  // Cleared before the early return, so that a ray passed straight on at the depth limit is
  // flagged as refracted whatever an earlier call left here.
  totalInternalReflection = 0;
  if (rc.rayDepth >= maxDepth) {
    refractDir = rc.rayDir;
    refractDirDx = rc.rayDirDx;
    refractDirDy = rc.rayDirDy;
    return;
  }
  int tir = 0;
  getRefractDirDerivs(rc.rayDir, orientedNormal(rc), ior, refractDir, tir, rc.rayDirDx, rc.rayDirDy, refractDirDx,
                      refractDirDy);
  totalInternalReflection = uint8_t(tir);
}

unsigned GlassBRDFBase::continuationFlags() const {
  return totalInternalReflection ? reflectedRayFlags : refractedRayFlags;
}

Color GlassBRDFBase::getDiffuseColor(Color& lightMult) {
  lightMult = lightMult * transparency;
  return Color(0.0f);
}

Color GlassBRDFBase::getLightMult(Color& lightMult) {
  lightMult = lightMult * (refractionAsTransparency ? refractionColor : transparency);
  return Color(0.0f);
}

Color GlassBRDFBase::eval(const TeskContext&, const Vector&, Color& lightColor, Color& origLightColor, float, int) {
  lightColor = lightColor * transparency;
  origLightColor = origLightColor * transparency;
  return Color(0.0f);
}

Color GlassBRDFBase::getTransparency(const TeskContext&) {
  return refractionAsTransparency ? refractionColor : transparency;
}

Color GlassBRDFBase::getAlphaContribution(const TeskContext& rc, const Color& c) {
  if (refractionAsTransparency) return oneMinusClamped(refractionColor);
  if (!passesChildAlpha(rc, alphaMode)) return oneMinusClamped(transparency);
  return c;
}

RenderChannelsInfo* GlassBRDFBase::getRenderChannels() { return refractionChannels ? &refractChannels : nullptr; }

BRDFSampler* GlassBRDFBase::getBRDF(BSDFSide side) { return side == bsdfSideFront ? this : nullptr; }

TeskVolume* GlassBRDFBase::getVolume(const TeskContext&) { return volume; }

void GlassBRDFBase::writeResult(TeskContext& rc, const Color& color, const Color& raw) {
  const Color t = getTransparency(rc);
  rc.mtlresult.color = color;
  rc.mtlresult.transparency = t;
  // getAlphaContribution hands back its argument only when child alpha passes; giving it one minus
  // t makes that branch agree with the others.
  rc.mtlresult.alpha = getAlphaContribution(rc, oneMinusClamped(t));
  rc.mtlresult.alphaTransparency = t;
  const RenderChannelsInfo* info = getRenderChannels();
  if (info && rc.channels) {
    if (info->resultChannel != -1) rc.channels->writeChannel(info->resultChannel, color);
    if (info->filterChannel != -1) rc.channels->writeChannel(info->filterChannel, refractionColor);
    if (info->rawChannel != -1) rc.channels->writeChannel(info->rawChannel, raw);
  }
}

// The raw channel gets C before the filter: C of 0.5 under a filter of 0.8 writes colour 0.4 and
// raw 0.5.
void GlassBRDFBase::shadeTransmission(TeskContext& rc, const Color& C) { writeResult(rc, C * refractionColor, C); }

}  // namespace TUtils
