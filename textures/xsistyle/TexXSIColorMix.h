// TexXSIColorMix: one colour scaled by `xsi_scale` s: each of r, g and b
// becomes s times the alpha (`use_alpha`, which wins), max(0, 1 - x)
// (`xsi_invert`) or the channel x itself; the alpha becomes 1
// (`fix_alpha_to_1`) or s times the alpha. (0, 0, 0, 1) without a colour.
// The bounds are the input's bound colours taken through the same rule,
// sorted channel by channel. A CommonTexture (cache, common output
// modifiers). Owns nothing; the input is the core's. Threads: evaluation
// runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexXSIColorMix : public CommonTexture {
public:
  explicit TexXSIColorMix(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIColorMix> p);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* xsiColor = nullptr;
  float xsiScale = 1;
  int xsiInvert = 0, useAlpha = 0, fixAlphaTo1 = 0;

private:
  AColor mixed(const AColor& c) const;
};

}  // namespace TUtils
