// TexMayaContrast: Maya's contrast node. Each of r, g, b of "value" is pushed
// away from its "bias" by the power "contrast" (contrastCurve); the alpha is
// the value's. Results are cached per shading point (TeskCachedTexture).
// Stateless besides the cache: any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/mayastyle/TeskCachedTexture.h"

namespace TUtils {

// The contrast curve of one channel: value v, bias b (mapped to 0.5), power
// c; 0 maps to 0 and 1 to 1. Above the bias 1 - 0.5 (1 - (v - b)/(1 - b))^(c
// 0.5/b) folded as 0.5 + 0.5 (1 - e), below 0.5 - 0.5 (1 - e) with the
// mirrored base. A bias of 0 or 1 (or one that is not a number) would divide
// by zero: the value is answered unchanged there. Values outside [0, 1] are
// not clamped and follow powf (NaN for a negative base).
float contrastCurve(float v, float b, float c);

class TexMayaContrast : public TeskCachedTexture {
public:
  explicit TexMayaContrast(TeskPluginDesc* desc) : TeskCachedTexture(desc) {}
  static void declareParams(ParamBlock<TexMayaContrast> p);

  AColor evalColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  TextureInterface* value = nullptr;
  TextureInterface* contrast = nullptr;
  TextureInterface* bias = nullptr;
};

}  // namespace TUtils
