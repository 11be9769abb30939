// What PhotoPointLight::illuminate hands the core's light evaluation: one
// shadow sample of a point light per call (a point on the light's disc, its
// shadow ray, the shadow colour blend, the BRDF's eval), and the raw,
// diffuse and specular light and the irradiance gradients it accumulates
// for the render channels and the interpolation map. Lives on the caller's
// stack for one illuminate call.
#pragma once
#include "framework/base/Matrix.h"
#include "platform/core/TeskLights.h"

namespace TUtils {

class PhotoPointLight;
struct LightFrame;

class SoftPointShadowSampler : public LightSampleCallback {
public:
  SoftPointShadowSampler(PhotoPointLight& light, TeskContext& rc, BRDFSampler& brdf, const Color& attenuation,
                         const LightFrame* frame, IrradSample* irradiance);
  Color evalSample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void scale(float factor) override;

  Color raw, diffuse, specular;  // accumulated light for the channels
  Vector gradient[3];            // red, green, blue irradiance gradients

private:
  PhotoPointLight& light;
  BRDFSampler& brdf;
  Color attenuation;
  const LightFrame* frame;
  IrradSample* irradiance;
  TracePoint origin;
  Vector pointDir;
  int flags;
};

}  // namespace TUtils
