// The plug-in base of every UVW generator: a TeskPlugin (the object, its
// EXT_TESK_PLUGIN part with the parameter list) followed by the
// EXT_UVWGEN part. getInterface answers EXT_TESK_PLUGIN and the generator
// part (for the identifier that colour textures answer with their texture
// part: the object asked tells them apart), then the attached interfaces.
// The uvw operations are the derived class's and run on the render threads
// at once.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

class TeskUVWGen : public TeskPlugin, public UVWGenInterface {
public:
  explicit TeskUVWGen(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_UVWGEN) return static_cast<UVWGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils
