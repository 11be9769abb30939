// The sampler an area light lends for the core's sample-by-sample path
// (LightSampler): init spawns the shadow context, each sample draws a point
// of the light through the concrete light's surface sampler and prepares its
// shadow ray, result reports the shadowed colour. Lent from the calling
// thread's pool by PhotoAreaLight::newSampler, with a surface sampler from
// the concrete light's own pool; both go back in releaseSampler.
#pragma once
#include "lights/plugins/arealight/PhotoAreaLightSampler.h"

namespace TUtils {

class PhotoAreaLightSampler1 : public LightSampler {
public:
  int getSubdivs() override { return 0; }
  TeskContext* init(TeskContext& rc, BRDFSampler& brdf, int& samplerIdOut, int& flags) override;
  float sample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void result(TeskContext& shadowContext, LightSample& out) override;
  float getLightPdf(TeskContext& rc) override;
  void getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;

  PhotoAreaLight* light = nullptr;
  PhotoAreaLightSampler* surfaceSampler = nullptr;
  AreaLightSample record;
  int flags = 0;
};

}  // namespace TUtils
