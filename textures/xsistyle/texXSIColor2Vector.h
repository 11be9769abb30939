// texXSIColor2Vector: a colour as a vector: copied as it is (`method` 0, and
// every value but 1) or decoded from the normal-map range, 2x - 1 on r, g
// and b (`method` 1), then all four channels times `output_scale` when it
// is connected; without a colour (0, 0, 0, 1) goes the same way. The bounds
// follow the same steps and are not re-sorted after a negative scale. A
// CommonTexture (cache, common output modifiers). Owns nothing; the inputs
// are the core's. Threads: evaluation runs on every render thread at once
// and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class texXSIColor2Vector : public CommonTexture {
public:
  explicit texXSIColor2Vector(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<texXSIColor2Vector> p);

  static constexpr int methodDirect = 0, methodNormalMap = 1;

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* clrTxt = nullptr;
  TextureFloatInterface* outputScale = nullptr;
  int method = methodDirect;
};

}  // namespace TUtils
