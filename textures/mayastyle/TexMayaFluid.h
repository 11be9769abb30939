// TexMayaFluid: a Maya fluid container's voxel grid, a density per voxel
// ("values") and a colour per voxel ("color_values"), size_x x size_y x
// size_z voxels, looked up linearly or quadratically (interpolation_type 1).
// Other fluid textures read it through its EXT_MAYA_FLUID_TEXTURE part, in
// fluid space; as a texture (colour, alpha 1, or float) it takes the world
// hit point as the fluid-space point unchanged.
//
// The grids are read from the parameters at each frameBegin and released
// at frameEnd; a list whose length does not match the sizes is dropped for
// the frame, with one warning naming the plug-in and the counts. Between
// the two, any number of render threads look up at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"
#include "textures/mayastyle/FluidVoxelGrid.h"
#include "textures/mayastyle/MayaFluidTextureInterface.h"

namespace TUtils {

class TexMayaFluid : public TeskPlugin,
                     public MayaFluidTextureInterface,
                     public TextureInterface,
                     public TextureFloatInterface {
public:
  explicit TexMayaFluid(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TexMayaFluid> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  float getFluidValue(const TracePoint& p) override { return values.lookup(p); }
  void getFluidValueBounds(float& lo, float& hi) override { values.bounds(lo, hi); }
  Color getFluidColor(const TracePoint& p) override { return colors.lookup(p); }
  void getFluidColorBounds(Color& lo, Color& hi) override { colors.bounds(lo, hi); }

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override { values.bounds(lo, hi); }
  Vector getTexBump(TeskContext& rc) override { return Vector(0, 0, 0); }

  int sizeX = 1, sizeY = 1, sizeZ = 1;
  int interpolationType = 0;
  FluidVoxelGrid<float> values;
  FluidVoxelGrid<Color> colors;
};

}  // namespace TUtils
