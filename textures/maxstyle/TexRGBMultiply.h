// TexRGBMultiplyMax (class TexRGBMultiply): the channel-wise product of two
// textures (each opaque white when unset), its alpha from color_a (mode 0),
// color_b (1) or their product (2, and any other mode). Evaluation runs on
// every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexRGBMultiply : public TeskTexture {
public:
  enum AlphaMode { alphaFromA, alphaFromB, alphaProduct };

  explicit TexRGBMultiply(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexRGBMultiply> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  // The product rule on the mean intensities.
  Vector getTexBump(TeskContext& rc) override;

  TextureInterface* colorA = nullptr;
  TextureInterface* colorB = nullptr;
  int alphaMode = alphaProduct;
};

}  // namespace TUtils
