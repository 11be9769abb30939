// The plug-in bases of colour and scalar textures: a TeskPlugin (the object,
// its EXT_TESK_PLUGIN part with the parameter list) followed by the texture
// part. getInterface answers EXT_TESK_PLUGIN and the texture part, then the
// attached interfaces. The bases hold no state; evaluation is the derived
// class's, and runs on the render threads at once.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

class TeskTexture : public TeskPlugin, public TextureInterface {
public:
  explicit TeskTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

class TeskTextureFloat : public TeskPlugin, public TextureFloatInterface {
public:
  explicit TeskTextureFloat(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils
