// TexXSIIntensity: a colour's weighted luminance (0.299 r + 0.587 g +
// 0.114 b) times `factor`, as grey with the colour's alpha; (0, 0, 0, 1)
// without a colour. The bounds stay 0 to 1 whatever the factor (as the
// node is defined). A CommonTexture (cache, common output modifiers). Owns
// nothing; the input is the core's. Threads: evaluation runs on every
// render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexXSIIntensity : public CommonTexture {
public:
  explicit TexXSIIntensity(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIIntensity> p);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override { lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1); }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* xsiColor = nullptr;
  float factor = 1;
};

}  // namespace TUtils
