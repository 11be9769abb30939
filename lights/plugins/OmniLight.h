// The omni light (LightOmni): a point light that emits equally in all
// directions with a power-law distance decay, soft shadows from a disc of
// radius shadowRadius facing the shading point, photons and a real-time
// description (kind 2).
#pragma once
#include "lights/framework/PhotoPointLight.h"

namespace TUtils {

class OmniLight : public PhotoPointLight, public RTLightInterface {
public:
  explicit OmniLight(TeskPluginDesc* desc) : PhotoPointLight(desc, 0) {}
  static void declareParams(ParamBlock<OmniLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override { directionPdf = 0.5f; }
  int getLightKind() override { return 2; }

  float getPowerDivisor(bool atTime, double time) override;
  Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                           const LightFrame* frame) override;
  Vector getLightVector(TeskContext& rc) override;
  Color getAttenuation(TeskContext& rc) override;
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override {
    weight = 1;
    pdf = 0.5f;
  }
  float isInBeam(const TracePoint&) override { return 1; }

  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override;

  // The omni part of illuminate: the frame around the light with soft shadows.
  Color illuminateOmni(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance);

  float decay = 2;
};

}  // namespace TUtils
