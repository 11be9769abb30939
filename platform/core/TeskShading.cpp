/*
 * Shades a hit through a BSDF: shadeThroughBSDF takes an object from the provider, picks the BRDF
 * for the hit's side, fills the context's material result and returns the object to the same
 * provider. The samplers' default operations are here too, with the stratified sampling loop and
 * the mirrored ray differentials.
 */
#include "platform/core/TeskShading.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

RenderChannelsInfo reflectChannels;
RenderChannelsInfo refractChannels;
const ShadingOptions TeskContext::defaultOptions;

RenderChannelWriter::~RenderChannelWriter() = default;
GlossyInterpolationMap::~GlossyInterpolationMap() = default;
TeskContext::~TeskContext() = default;

Vector BRDFSampler::getDiffuseNormal(const TeskContext& rc) {
  const Vector& n = rc.rayresult.diffuseNormal;
  // A zero-length diffuse normal counts as not given.
  return n.lengthSqr() > 0 ? n : rc.rayresult.normal;
}

void BRDFSampler::traceForward(TeskContext& rc, int doDiffuse) { rc.coreTraceForward(*this, doDiffuse); }

Color BRDFSampler::getAlphaContribution(const TeskContext& rc, const Color&) {
  const Color t = getTransparency(rc);
  return Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
}

BRDFSampler* BSDFSampler::sideBRDF(const TeskContext& rc) {
  BRDFSampler* brdf = getBRDF(bsdfSideFront);
  if (!brdf && rc.rayresult.backFace) brdf = getBRDF(bsdfSideBack);
  return brdf;
}

void BSDFSampler::traceBSDFForward(TeskContext& rc, int doDiffuse) {
  if (BRDFSampler* brdf = chosenBRDF ? chosenBRDF : sideBRDF(rc)) brdf->traceForward(rc, doDiffuse);
}

TeskVolume* BSDFSampler::getVolume(const TeskContext&) { return nullptr; }

Color BSDFSampler::getBSDFTransparency(const TeskContext& rc) {
  BRDFSampler* brdf = sideBRDF(rc);
  return brdf ? brdf->getTransparency(rc) : Color(0.0f);
}

void shadeThroughBSDF(TeskContext& rc, BSDFInterface* provider) {
  if (!provider) provider = rc.getDefaultBSDF();
  // Without a provider or a BSDF object the context's result stays as it was.
  if (!provider) return;
  BSDFSampler* bsdf = provider->newBSDF(rc, 0, nullptr);
  if (!bsdf) return;
  rc.currentVolume = bsdf->getVolume(rc);
  BRDFSampler* saved = rc.shadingBRDF;
  rc.shadingBRDF = bsdf->sideBRDF(rc);
  if (rc.rayFlags & rayFlagShadow) {
    // A shadow ray asks only how much the surface lets through.
    ShadeResult& r = rc.mtlresult;
    r.color = Color(0.0f);
    r.transparency = rc.shadingBRDF ? rc.shadingBRDF->getTransparency(rc) : Color(0.0f);
    r.alpha = Color(1.0f);
    r.alphaTransparency = r.transparency;
  } else if (rc.shadingBRDF && rc.shadeThroughSubBSDFs(*rc.shadingBRDF)) {
  } else {
    // evalDiffuse leaves the light's specular part of a BRDF that shades
    // itself here; it belongs to the hit's result all the same.
    const Color savedSpecular = rc.specularLight;
    // Starting from black keeps the caller's specular light out of this hit's result; it is put
    // back afterwards.
    rc.specularLight = Color(0.0f);
    if (rc.shadingBRDF) {
      bsdf->chosenBRDF = rc.shadingBRDF;
      bsdf->traceBSDFForward(rc, 1);
      bsdf->chosenBRDF = nullptr;
    } else {
      // The call is virtual, so it runs even when no side has a BRDF; the default then does
      // nothing.
      bsdf->traceBSDFForward(rc, 1);
    }
    rc.mtlresult.color += rc.specularLight;
    rc.specularLight = savedSpecular;
  }
  // The shading BRDF can be part of the BSDF object, so the context lets go of it before the
  // object is deleted.
  rc.shadingBRDF = saved;
  provider->deleteBSDF(rc, bsdf, nullptr);
}

bool providerOpaqueToShadows(TeskContext& rc, BSDFInterface* provider) {
  if (!provider) provider = rc.getDefaultBSDF();
  return !provider || provider->opaqueToShadows();
}

GlossyInterpolationMap* TeskContext::getIrradianceMap(int index) {
  return renderer ? renderer->getIrradianceMap(index, threadIndex) : nullptr;
}

void TeskContext::adaptiveSample(Color& result, AdaptiveColorSampler& sampler, TeskContext& child, int samples,
                                 int streamId) {
  const int n = std::max(samples, 1);
  Color sum;
  for (int i = 0; i < n; i++) {
    // For n = 4, i = 2 and a jitter of 0.5, u is 0.625. The cap keeps u below 1 where float
    // rounding would reach it.
    child.sampleIndex = i;
    // One number per stratum, jittered by the child's own sampler.
    const float u = std::min((float(i) + child.getDMCParam(0)) / float(n), 0.99999994f);
    float weight = 0;
    sum += sampler.sample(*this, child, u, weight);
  }
  // The sampler's own sums get the same 1/n as the colour. The weights are not used, so untraced
  // samples count in the mean too.
  sampler.scaleResult(1.0f / float(n));
  result = sum * (1.0f / float(n));
}

void setReflectDerivs(const TeskContext& parent, TeskContext& child, const Vector& dir, float, double) {
  // The differentials mirror about the half vector between the incoming
  // and the reflected direction.
  Vector h = dir - parent.rayDir;
  const float len = h.length();
  // The direction is practically unchanged, so there is no mirror axis and normalising would
  // divide by almost zero.
  if (len < 1e-6f) {
    child.rayDirDx = parent.rayDirDx;
    child.rayDirDy = parent.rayDirDy;
    return;
  }
  h = h / len;
  // A ray along (0, 0, -1) reflected to (0, 0, 1) gives h = (0, 0, 1), and a differential of (0.1,
  // 0, 0.2) becomes (0.1, 0, -0.2).
  child.rayDirDx = parent.rayDirDx - h * (2 * dotf(parent.rayDirDx, h));
  child.rayDirDy = parent.rayDirDy - h * (2 * dotf(parent.rayDirDy, h));
}

}  // namespace TUtils
