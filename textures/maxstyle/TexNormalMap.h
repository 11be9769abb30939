// TexNormalMapFlip (class TexNormalMap): a normal-map texture (texmap,
// (0.5, 0.5, 1, 1) when unset) with its red and green channels flipped
// (1 - v) and then swapped as asked, through the common output modifiers
// and result cache; it has no bump. Its real-time description is texmap's
// own (its "bumpVector" is texmap's "normalVector"), without the flips.
// Evaluation runs on every render thread at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexNormalMap : public CommonTexture, public RTTexInterface {
public:
  explicit TexNormalMap(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexNormalMap> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  int flipRed = 0, flipGreen = 0, swapRedGreen = 0;
  TextureInterface* texmap = nullptr;
};

}  // namespace TUtils
