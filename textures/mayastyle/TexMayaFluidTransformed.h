// TexMayaFluidTransformed: a fluid placed in the scene. The shading point
// is taken into fluid space (the hit object's own space when its shade
// instance answers ObjectShadeInstance, else the inverse of
// object_to_world), the fluid's density there is scaled and, with the
// built-in noise on, blended with a noise texture evaluated at the scaled
// fluid-space point: a float texture of the density, and a colour texture
// of the fluid's colour (alpha 1).
//
// The fluid and the inverse transform are resolved at each frameBegin; a
// singular object_to_world makes every point non-finite, hence outside.
// Evaluation runs on the render threads at once; the noise evaluation
// moves the calling thread's context and puts it back exactly.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/mayastyle/MayaFluidTextureInterface.h"

namespace TUtils {

// The inverse of t: the matrix as its adjugate over its determinant in
// single precision (not tested for 0), the offset -(M^-1 o) in double.
TraceTransform fluidWorldToObject(const TraceTransform& t);

class TexMayaFluidTransformed : public TeskTextureFloat, public TextureInterface {
public:
  explicit TexMayaFluidTransformed(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexMayaFluidTransformed> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void frameBegin(TeskRenderer* renderer) override;

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override { return Vector(0, 0, 0); }

  // The shading point of `rc` in fluid space.
  TracePoint fluidPoint(TeskContext& rc) const;

  PluginBase* fluidTex = nullptr;
  MayaFluidTextureInterface* fluid = nullptr;
  TraceTransform objectToWorld{Transform::identity()};
  TraceTransform worldToObject{Transform::identity()};
  TextureInterface* noiseTex = nullptr;
  TextureFloatInterface* noiseGain = nullptr;
  int noiseTexOn = 0;
  float fluidValueScale = 1;
  float noiseSizeX = 1, noiseSizeY = 1, noiseSizeZ = 1;
};

}  // namespace TUtils
