// TexMaskMax: a texture multiplied, alpha included, by the intensity (mean
// of r, g, b) of a mask texture, optionally inverted. A bare texture: no
// common modifiers, no cache, no real-time part. Unbound inputs are white.
// Evaluation runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexMaskMax : public TeskTexture {
public:
  explicit TexMaskMax(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMaskMax> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  TextureInterface* texture = nullptr;  // "texture"
  TextureInterface* mask = nullptr;     // "mask"
  int invertMask = 0;                   // "invert_mask"

private:
  float maskAmount(TeskContext& rc);
};

}  // namespace TUtils
