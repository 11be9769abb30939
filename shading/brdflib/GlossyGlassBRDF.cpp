/*
 * Refracts light through glass as one clear ray, a glossy lobe, or a lobe whose rays carry one
 * wavelength each. traceForward chooses the estimator: the base's own handling first, then the
 * interpolation map, then dispersion, else the core sampler. getNewContext decides whether a child
 * may exist and leaves the refracted direction and two lobe frames in the object. setupContext
 * reads them to aim the child for each sample, so it must run after getNewContext for the same
 * hit. A return of 0 from setupContext rejects the sample.
 */
#include "shading/brdflib/GlossyGlassBRDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/BRDFIntegrator.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/brdflib/Refraction.h"
#include "shading/brdflib/Spectral.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The exponent of the nearly clear lobe that dispersion samples for clear
// glass: glossiness 0.9999 in single precision.
float clearGlassExponent() {
  // 1 - g is about 1e-4, so the exponent comes out near 1e14. With it pow(0.5, 1 / (n + 1)) rounds
  // to 1 in float, and the lobe closes onto the normal.
  const float g = 0.9999f;
  return 1.0f / std::pow(1.0f - g, 3.5f) - 1.0f;
}

void finishChild(const TeskContext& parent, TeskContext& child, const Vector& dir) {
  child.setRayDirection(dir);
  child.rayOrigin = parent.rayresult.hitPoint;
  child.rayMin = 0;
  child.rayMax = 1e18;
}

}  // namespace

// Zero stands for a single fixed direction. Dispersion is tested before the exponent, so clear
// glass with dispersion still gets its samples, while total internal reflection overrides both.
int GlossyGlassBRDF::getSubdivs(const TeskContext& rc) {
  if (totalInternalReflection) return 0;
  if (dispersion) return subdivs;
  if ((rc.rayFlags & rayFlagPassThrough) || exponent < 0 || (rc.rayType == rayKindGlossyMap && !glossyMap)) return 0;
  return subdivs;
}

int GlossyGlassBRDF::getTraceKind(const TeskContext& rc) {
  if (!dispersion) return rayKindReflection;
  return rc.wavelength == 0 ? rayKindGlossy : rayKindReflection;
}

TeskContext* GlossyGlassBRDF::getNewContext(TeskContext& rc, int&, int pass) {
  if (pass == 2 || !traceSwitch || rc.rayDepth >= refractionDepthCap) return nullptr;
  const Color m = rc.pathMultiplier;
  // The path contribution is averaged over the channels: a grey refraction colour of 0.5 under a
  // multiplier of 0.01 gives 0.005, which a cutoff of 0.01 stops.
  if (cutoff >= (refractionColor.r * m.r + refractionColor.g * m.g + refractionColor.b * m.b) / 3) return nullptr;
  const ShadingOptions& options = rc.getOptions();
  if ((rc.rayFlags & rayFlagGI) && !options.refractGI) return nullptr;
  if (!options.reflectionRefraction) return nullptr;

  // Called for what it leaves in members: refractDir is handed to the spawn just below, so the two
  // cannot be swapped.
  continuationDirection(rc);
  TeskContext* child = rc.newSpawnContext(getTraceKind(rc), refractionColor, continuationFlags(), refractDir);
  if (!child) return nullptr;
  child->sampleProbability = childSampleProbability;
  // The dispersion branch of traceForward tests this bit on the child before it gathers results in
  // rc.accumulation.
  if (alphaMode == 2) child->rayFlags |= rc.rayFlags & rayFlagAllChannels;

  normalFrame.build(orientedNormal(rc));
  directionFrame.build(rc.rayDir);
  return child;
}

float GlossyGlassBRDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  const Vector& D = parent.rayDir;

  // Total internal reflection ends here even with dispersion on, since nothing is refracted; u is
  // not used because every sample takes the same direction.
  if ((exponent < 0 && !dispersion) || totalInternalReflection) {
    child.rayDirDx = refractDirDx;
    child.rayDirDy = refractDirDy;
    finishChild(parent, child, refractDir);
    return 1;
  }

  if (dispersion) {
    const float v = child.getDMCParam(1);
    const float n = exponent < 0 ? clearGlassExponent() : exponent;
    const float cosA = std::pow(u, 1 / (n + 1));
    // The lobe is laid around the normal, not the refracted ray: P is a tilted normal, and the ray
    // is then refracted about it.
    const Vector P = normalFrame.direction(cosA, twoPi * v);
    const bool newWavelength = parent.wavelength == 0;
    // A ray without a wavelength draws one from 0.385 up to 0.71; a number of 0.5 gives 0.5475,
    // passed on below as 547.5. A ray that already has one keeps it, so its colour is not tinted a
    // second time.
    const float lambda = newWavelength ? 0.385f + 0.325f * child.getDMCParam(2) : parent.wavelength;
    Vector R;
    if (!refractAboutNormal(D, P, getDispersionIOR(lambda, ior, abbe), R)) return 0;
    // gnormal is negated when normalFlipped is set, so that the sign of o can be compared with
    // backFace: a front hit needs o at or below 0, a back hit at or above 0.
    const Vector ng = parent.rayresult.normalFlipped ? -parent.rayresult.gnormal : parent.rayresult.gnormal;
    const double o = dotd(R, ng);
    // The refracted ray must cross the surface.
    if (o > 0 && !parent.rayresult.backFace) return 0;
    if (o < 0 && parent.rayresult.backFace) return 0;
    if (newWavelength) {
      const Vector xyz = wavelengthToXYZ(1000 * lambda);
      Color rgb = xyzToRgb(xyz.x, xyz.y, xyz.z);
      // Half the size of a negative red goes to green and blue: red -0.2 raises each by 0.1, and
      // red itself is clamped to 0 below.
      if (rgb.r < 0) {
        rgb.g -= 0.5f * rgb.r;
        rgb.b -= 0.5f * rgb.r;
      }
      child.wavelength = lambda;
      child.colorMultiplier = Color(std::max(0.0f, rgb.r) / 0.46042f * refractionColor.r,
                                    std::max(0.0f, rgb.g) / 0.411175f * refractionColor.g,
                                    std::max(0.0f, rgb.b) / 0.412001f * refractionColor.b);
      // Built from the parent's multiplier rather than the child's own, so that one sample's tint
      // does not build up in the next.
      child.pathMultiplier = parent.pathMultiplier * child.colorMultiplier;
    }
    child.rayDirDx = refractDirDx;
    child.rayDirDy = refractDirDy;
    finishChild(parent, child, R);
    return 1;
  }

  const float v = child.getDMCParam(1);
  // Inverts the cos^n distribution: with exponent 3 and u = 0.0625, cosA is 0.0625^(1/4) = 0.5. A
  // larger exponent pulls cosA towards 1.
  const float cosA = std::pow(u, 1 / (exponent + 1));
  const float phi = twoPi * v;
  Vector dir;
  if (std::fabs(ior - 1) > 0.001f) {
    // From maxDepth on the ray continues straight along D, with neither bending nor lobe.
    if (parent.rayDepth < maxDepth) {
      if (!refractAboutNormal(D, normalFrame.direction(cosA, phi), ior, dir)) return 0;
    } else {
      dir = D;
    }
    child.rayDirDx = refractDirDx;
    child.rayDirDy = refractDirDy;
  } else {
    // No bending: a cone about the ray itself.
    dir = directionFrame.direction(cosA, phi);
    child.rayDirDx = parent.rayDirDx;
    child.rayDirDy = parent.rayDirDy;
  }
  child.rayFlags |= rayFlagGlossy;
  finishChild(parent, child, dir);
  return 1;
}



void GlossyGlassBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  if (traceForwardRefract(rc)) return;

  if (glossyMap) {
    GlossyIrrIntegrator integrator(this, doDiffuse, refractionColor, getSubdivs(rc));
    const Color G = glossyMap->interpolate(rc, integrator, exponent, refractionColor);
    writeResult(rc, G * refractionColor, G);
    if (getRenderChannels() && !rc.channels) return;
  } else if (dispersion) {
    BRDFIntegrator integrator(this, doDiffuse, refractionColor);
    int streamId = 0;
    TeskContext* child = getNewContext(rc, streamId, doDiffuse);
    if (child) {
      ShadeAccumulation* acc = nullptr;
      if ((child->rayFlags & rayFlagAllChannels) && rc.accumulation) {
        acc = rc.accumulation;
        // The block becomes the mean of the children's results: the sum
        // starts empty (a white starting transparency would survive the
        // averaging as 1/samples of false transparency).
        acc->result = ShadeResult();
        if (acc->channels) acc->channels->reset(1);
        integrator.accumulation = acc;
      }
      Color mean;
      rc.adaptiveSample(mean, integrator, *child, getSubdivs(rc), streamId);
      if (acc) {
        const Color k = child->colorMultiplier;
        acc->result.color = acc->result.color * k;
        acc->result.transparency = acc->result.transparency * k;
        acc->result.alpha = acc->result.alpha * k;
        acc->result.alphaTransparency = acc->result.alphaTransparency * k;
        if (acc->channels) acc->channels->scaleColor(k);
      }
      // The result is taken from the integrator's sums, not from mean; F stays free of the
      // refraction colour until writeResult, which receives both forms.
      const Color F = filterTracedColor(rc, integrator.colorSum);
      writeResult(rc, F * refractionColor, F);
      rc.mtlresult.alpha = getAlphaContribution(rc, integrator.alphaSum);
      rc.releaseContext(child);
    } else {
      shadeTransmission(rc, Color(0.0f));
    }
  } else {
    BRDFSampler::traceForward(rc, doDiffuse);
  }

  if (rc.channels) rc.channels->writeChannelFloat(channelRefractGlossiness, exponent);
}

}  // namespace TUtils
