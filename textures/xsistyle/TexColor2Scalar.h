// TexColor2Scalar: a colour's mean as a scalar, times `mult` (1 when
// unset): the mean of r, g and b, or with `use_alpha` of all four; 0
// without a colour. No common output modifiers, no result cache; bounds -1
// to 1. Owns nothing; the inputs are the core's. Threads: evaluation runs on
// every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexColor2Scalar : public TeskTextureFloat {
public:
  explicit TexColor2Scalar(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexColor2Scalar> p);

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override { lo = -1, hi = 1; }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  TextureInterface* clrTxt = nullptr;
  int useAlpha = 0;
  TextureFloatInterface* mult = nullptr;
};

}  // namespace TUtils
