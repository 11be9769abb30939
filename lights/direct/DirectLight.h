// The direct light (LightDirect): parallel light along the light's -z axis
// over all space in front of its plane, or, with beamRadius, inside the
// cylinder of that radius around its axis. Its "point" is the light's plane:
// shadow rays go straight up the beam to the plane (unbounded without a
// beam), soft shadows come from a disc of shadowRadius in the plane around
// the point's foot, photons leave uniformly from the beam's disc. Real-time
// record kind 1.
//
// Threads: attenuation, shadow points and photons run on any render thread
// and read only the frame state.
#pragma once
#include "lights/framework/PhotoPointLight.h"

namespace TUtils {

class DirectLight : public PhotoPointLight, public RTLightInterface {
public:
  explicit DirectLight(TeskPluginDesc* desc) : PhotoPointLight(desc, 0) {}
  static void declareParams(ParamBlock<DirectLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override {
    return illuminatePoint(rc, brdf, irradiance, nullptr);
  }
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  int getLightKind() override { return 4; }

  // 1 without a beam, else the beam's area over pi (beamRadius^2 pi^2).
  float getPowerDivisor(bool atTime, double time) override;
  Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                           const LightFrame* frame) override;
  Vector getLightVector(TeskContext&) override { return beamAxis; }
  Color getAttenuation(TeskContext& rc) override;
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override;
  float isInBeam(const TracePoint& p) override;

  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }

  // The point in the light's frame at the time.
  Vector local(const TracePoint& p, double tau) const;

  float beamRadius = 0;

  // Frame state.
  Vector beamAxis{0, 0, 1};  // unit, from the lit side back towards the light
  float beamRadius2 = 0;
};

}  // namespace TUtils
