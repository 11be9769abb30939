// TransformToTex: a transform parameter offered as a transform texture
// (EXT_TEXTURE_TRANSFORM is the plug-in itself); the identity when the
// parameter holds no texture. Stateless: any number of render threads.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

class TransformToTex : public TeskPlugin, public TextureTransformInterface {
public:
  explicit TransformToTex(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TransformToTex> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  Transform getTexTransform(TeskContext& rc) override;

  TextureTransformInterface* input = nullptr;
};

}  // namespace TUtils
