// IESSoftShadowSampler: the IES light's samples of its luminous shape at one
// shading point, for soft shadows. The area path builds one on its stack and
// hands it to the core's adaptive sampler (AdaptiveColorSampler); the core's
// sample-by-sample path borrows one from the calling thread's pool
// (LightSampler). Each sample takes a point of the shape, the shadow ray
// from the biased shading point to it, and the light through the BRDF (the
// colour taken again for the sample's point with the shape used for
// illumination too).
//
// One thread at a time: the one whose shading point it serves.
#pragma once
#include "framework/base/Matrix.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskShading.h"

class TeskIESObjLightDesc;

class IESSoftShadowSampler : public TUtils::AdaptiveColorSampler, public TUtils::LightSampler {
public:
  IESSoftShadowSampler() = default;
  IESSoftShadowSampler(TeskIESObjLightDesc* desc, TUtils::BRDFSampler* brdf, const TUtils::Color& unshadowed,
                       int kind, const TUtils::TracePoint& origin)
      : desc(desc), brdf(brdf), kind(kind), origin(origin), unshadowed(unshadowed) {}

  // AdaptiveColorSampler: one sample through the shadow context `child`.
  TUtils::Color sample(TUtils::TeskContext& parent, TUtils::TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override;

  // LightSampler.
  int getSubdivs() override;
  TUtils::TeskContext* init(TUtils::TeskContext& rc, TUtils::BRDFSampler& brdf, int& samplerId, int& flags) override;
  float sample(TUtils::TeskContext& rc, TUtils::TeskContext& shadowContext, float u) override;
  void result(TUtils::TeskContext& shadowContext, TUtils::LightSample& out) override;
  float getLightPdf(TUtils::TeskContext&) override { return 1e18f; }
  void getSamplePdfs(TUtils::TeskContext&, float& weight, float& pdf) override {
    weight = 1.0f;
    pdf = 0.5f;
  }

  // One whole sample for the number u: the shape point, its shadow, the BRDF's light.
  TUtils::Color sampleColor(TUtils::TeskContext& rc, TUtils::TeskContext& shadowContext, float u);

  TeskIESObjLightDesc* desc = nullptr;
  TUtils::BRDFSampler* brdf = nullptr;
  int kind = 2;                 // the intensity look-up kind
  TUtils::TracePoint origin;    // the biased shading point
  TUtils::Color unshadowed;     // the light colour before shadows
  TUtils::TracePoint emitter;   // the last sample's shape point
  TUtils::Vector toEmitter;     // from the origin to it
  float distance = 0;           // its length
};
