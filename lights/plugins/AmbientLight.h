// The ambient light (LightAmbient): the omni light's result blended with an
// unshadowed, undecayed diffuse term along the surface normal, by
// ambient_shade (1: the omni light, 0: the plain colour).
#pragma once
#include "lights/plugins/OmniLight.h"

namespace TUtils {

class AmbientLight : public OmniLight {
public:
  explicit AmbientLight(TeskPluginDesc* desc) : OmniLight(desc) {}
  static void declareParams(ParamBlock<AmbientLight> p);
  void frameBegin(TeskRenderer* renderer) override;
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;

  // The blend at the shading point.
  float ambientShadeAt(TeskContext& rc) const;

  TextureFloatInterface* ambient_shade = nullptr;
  float ambientShadeValue = 0.45f;  // the plain value, when no texture is connected
};

}  // namespace TUtils
