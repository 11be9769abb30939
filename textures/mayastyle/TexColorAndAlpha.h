// TexColorAndAlpha: the red, green and blue of one colour texture with the
// value of a float texture as alpha; (0, 0, 0) without the colour, alpha 1
// without the float. Stateless: any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexColorAndAlpha : public TeskTexture {
public:
  explicit TexColorAndAlpha(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexColorAndAlpha> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  TextureInterface* colorInput = nullptr;
  TextureFloatInterface* alphaInput = nullptr;
};

}  // namespace TUtils
