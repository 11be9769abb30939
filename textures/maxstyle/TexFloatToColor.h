// TexFloatToColor: a float texture as an opaque grey (x, x, x, 1); opaque
// black when unset. The road by which float textures (the scalar plug-ins,
// out_alpha, out_intensity) reach a colour slot. It describes itself to
// the real-time renderer as its input's "float" description. Evaluation
// runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexFloatToColor : public TeskTexture, public RTTexInterface {
public:
  explicit TexFloatToColor(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexFloatToColor> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  TextureFloatInterface* input = nullptr;
};

}  // namespace TUtils
