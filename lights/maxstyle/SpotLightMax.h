// LightSpotMax and LightDirectMax: the host's spot and direct lights, the
// cone and the parallel beam of ShapedLight with their real-time records
// (kind 3 and 1). The circular spot also answers the accelerated spot
// interface with its fall-off cone.
//
// Threads: as ShapedLight.
#pragma once
#include "lights/framework/LightCulling.h"
#include "lights/maxstyle/ShapedLight.h"

namespace TUtils {

class SpotLightMax : public ShapedLight<0>, public RTLightInterface, public AcceleratedSpotLightInterface {
public:
  explicit SpotLightMax(TeskPluginDesc* desc) : ShapedLight<0>(desc) {}
  static void declareParams(ParamBlock<SpotLightMax> p) { registerShapedLightParams(p); }
  // EXT_ACCEL_LIGHT only while the scene's shape_type is circular.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override {
    return illuminatePoint(rc, brdf, irradiance, nullptr);
  }
  int getLightKind() override { return 2; }

  // The light position, the beam direction and the full fall-off angle.
  void getCone(Vector& apex, Vector& axis, float& angle) override;

  int getRTLightKind() override { return 3; }
  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }
};

class DirectLightMax : public ShapedLight<1>, public RTLightInterface {
public:
  explicit DirectLightMax(TeskPluginDesc* desc) : ShapedLight<1>(desc) {}
  static void declareParams(ParamBlock<DirectLightMax> p) { registerShapedLightParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override {
    return illuminatePoint(rc, brdf, irradiance, nullptr);
  }
  int getLightKind() override { return 4; }

  int getRTLightKind() override { return 1; }
  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }
};

}  // namespace TUtils
