// The plug-in bases of textures whose value is an integer, a matrix or a
// transform: a TeskPlugin (the object, its EXT_TESK_PLUGIN part with the
// parameter list) followed by the value part, answered for its identifier,
// then the attached interfaces. The bases hold no state; evaluation is the
// derived class's, and runs on the render threads at once.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskTextureMatrix.h"

namespace TUtils {

template <class Part, PluginInterfaceId Id>
class TeskValueTexture : public TeskPlugin, public Part {
public:
  explicit TeskValueTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == Id) return static_cast<Part*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

using TeskTextureInt = TeskValueTexture<TextureIntInterface, EXT_TEXTURE_INT>;
using TeskTextureMatrix = TeskValueTexture<TextureMatrixInterface, EXT_TEXTURE_MATRIX>;
using TeskTextureTransform = TeskValueTexture<TextureTransformInterface, EXT_TEXTURE_TRANSFORM>;

}  // namespace TUtils
