// The fluid shapes without voxels: TexMayaFluidProcedural, Maya's built-in
// density drop-off shapes of a container (constant, gradients along an
// axis, centre gradient, sphere, cube, cone, double cone) as functions of
// the fluid-space point; TexMayaFluidCombined, the product of two fluids'
// densities (a voxel grid and its drop-off shape). Both answer only
// EXT_MAYA_FLUID_TEXTURE (colour black): TexMayaFluidTransformed makes
// them textures.
//
// No state besides the inputs resolved at frameBegin: any number of render
// threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "textures/mayastyle/MayaFluidTextureInterface.h"

namespace TUtils {

// The density of procedural shape `type` at p (0 outside the container,
// for a point that is not finite and for an unknown type).
float proceduralFluidDensity(int type, float edgeFadeOut, const TracePoint& p);

// A plug-in whose one part is a fluid without colour.
class FluidPlugin : public TeskPlugin, public MayaFluidTextureInterface {
public:
  explicit FluidPlugin(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  Color getFluidColor(const TracePoint&) override { return Color(0, 0, 0); }
  void getFluidColorBounds(Color& lo, Color& hi) override { lo = hi = Color(0, 0, 0); }
};

class TexMayaFluidProcedural : public FluidPlugin {
public:
  explicit TexMayaFluidProcedural(TeskPluginDesc* desc) : FluidPlugin(desc) {}
  static void declareParams(ParamBlock<TexMayaFluidProcedural> p);

  float getFluidValue(const TracePoint& p) override { return proceduralFluidDensity(type, edgeFadeOut, p); }
  void getFluidValueBounds(float& lo, float& hi) override {
    lo = 0;
    hi = 1;
  }

  int type = 1;
  float edgeFadeOut = 0;
};

class TexMayaFluidCombined : public FluidPlugin {
public:
  explicit TexMayaFluidCombined(TeskPluginDesc* desc) : FluidPlugin(desc) {}
  static void declareParams(ParamBlock<TexMayaFluidCombined> p);
  void frameBegin(TeskRenderer* renderer) override;

  float getFluidValue(const TracePoint& p) override;
  void getFluidValueBounds(float& lo, float& hi) override;

  PluginBase* tex1 = nullptr;
  PluginBase* tex2 = nullptr;
  MayaFluidTextureInterface* fluid1 = nullptr;
  MayaFluidTextureInterface* fluid2 = nullptr;
};

}  // namespace TUtils
