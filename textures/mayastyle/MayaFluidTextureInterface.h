// EXT_MAYA_FLUID_TEXTURE: how the fluid textures of this library hand each
// other densities and colours. A fluid is evaluated in its own fluid space,
// where the container is the cube [-0.5, 0.5] on each axis; points outside
// it (or not finite) read 0 and black. The bounds hold every value the
// fluid answers. Evaluations run on the render threads at once, between
// the owner's frameBegin and frameEnd, without locks.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Matrix.h"
#include "framework/base/PluginBase.h"

namespace TUtils {

class MayaFluidTextureInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MAYA_FLUID_TEXTURE; }
  const char* getName() override { return "EXT_MAYA_FLUID_TEXTURE"; }
  virtual float getFluidValue(const TracePoint& p) = 0;
  virtual void getFluidValueBounds(float& lo, float& hi) = 0;
  virtual Color getFluidColor(const TracePoint& p) = 0;
  virtual void getFluidColorBounds(Color& lo, Color& hi) = 0;
};

// The fluid part of a plug-in, or null (no plug-in, or one that is no fluid).
inline MayaFluidTextureInterface* fluidPartOf(PluginBase* plugin) {
  return plugin ? static_cast<MayaFluidTextureInterface*>(plugin->getInterface(EXT_MAYA_FLUID_TEXTURE)) : nullptr;
}

}  // namespace TUtils
