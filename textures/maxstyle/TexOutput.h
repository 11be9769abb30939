// TexOutput: texmap (opaque white when unset) through the common output
// modifiers and result cache, its bump scaled by bump_amount. It describes
// itself to the real-time renderer as texmap's description followed by its
// own modifiers. Evaluation runs on every render thread at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexOutput : public CommonTexture, public RTTexInterface {
public:
  explicit TexOutput(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexOutput> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext& rc, bool* valid) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  TextureInterface* texmap = nullptr;
  float bumpAmount = 1;
};

}  // namespace TUtils
