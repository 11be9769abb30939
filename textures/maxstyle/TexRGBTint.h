// TexRGBTintMax (class TexRGBTint): a texture's red, green and blue mapped
// onto three colours, R t.r + G t.g + B t.b, keeping its alpha; the
// texture is opaque white when unset. Evaluation runs on every render
// thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexRGBTint : public TeskTexture {
public:
  explicit TexRGBTint(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexRGBTint> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  Color red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
  TextureInterface* texture = nullptr;

private:
  Color tint(const Color& t) const { return red * t.r + green * t.g + blue * t.b; }
};

}  // namespace TUtils
