// LightOmniMax: the host's omni light. Light from a point in all directions
// with the distance attenuation and the shadow shapes of AttenLight; its
// projector map is laid out as a cube around the light (getProjectorTransform);
// photons uniform over the sphere; real-time record kind 2.
//
// Threads: as PhotoPointLight (shading reads only the frame state).
#pragma once
#include "lights/maxstyle/AttenLight.h"

namespace TUtils {

class OmniLightMax : public AttenLight, public RTLightInterface {
public:
  explicit OmniLightMax(TeskPluginDesc* desc) : AttenLight(desc) {}
  static void declareParams(ParamBlock<OmniLightMax> p) { registerAttenLightParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionDirPdf(TeskContext&, const Vector&, float& directionPdf) override { directionPdf = 0.5f; }
  int getLightKind() override { return 2; }

  float getPowerDivisor(bool atTime, double time) override;
  Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                           const LightFrame* frame) override;
  Vector getLightVector(TeskContext& rc) override;
  Color getAttenuation(TeskContext& rc) override;
  void getSamplePdfs(TeskContext&, float& weight, float& pdf) override {
    weight = 1;
    pdf = 0.5f;
  }
  float isInBeam(const TracePoint&) override { return 1; }
  void getProjectorTransform(TeskContext& rc, bool& valid, Transform& t) override;

  int getRTLightKind() override { return 2; }
  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }
};

// The omni's cube projection of the point q in the light's frame: rows of
// J are the gradients of u, v, w by q; the result is (u, v, 0). A point at
// the light projects to (0.5, 0.5) with no gradient.
Vector omniCubeProjection(const Vector& q, Matrix& J);

}  // namespace TUtils
