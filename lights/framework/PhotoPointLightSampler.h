// The sampler a PhotoPointLight lends for the core's sample-by-sample path
// (LightSampler): it keeps the shading point's attenuation, colours, shadow
// ray origin and light direction, prepares one shadow ray per sample and
// reports the shadowed colour. Lent from the calling thread's pool
// (PhotoPointLightPools), given back by releaseSampler.
#pragma once
#include "platform/core/TeskLights.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

class PhotoPointLight;

class PhotoPointLightSampler : public LightSampler {
public:
  int getSubdivs() override { return 0; }
  TeskContext* init(TeskContext& rc, BRDFSampler& brdf, int& samplerIdOut, int& flags) override;
  float sample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void result(TeskContext& shadowContext, LightSample& out) override;
  float getLightPdf(TeskContext&) override { return 1e18f; }
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override;

  PhotoPointLight* light = nullptr;
  int flags = 0;  // lightFlag bits
  Color attenuation, lightColor, shadowColor;
  TracePoint origin;   // of the shadow rays
  Vector pointDir;     // to the light's centre (unit unless degenerate)
  Vector segment;      // of the last sample
};

// One pool of samplers per render thread, ten to a block.
class PhotoPointLightPools : public PerThreadPools<PhotoPointLightSampler> {};

}  // namespace TUtils
