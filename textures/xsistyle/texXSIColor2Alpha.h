// texXSIColor2Alpha: a colour's alpha a, times the intensity c
// (`intensity_txt`, 1 when unset), on all four channels: (ac, ac, ac, ac);
// without a colour (0, 0, 0, c). A CommonTexture (cache, common output
// modifiers). Owns nothing; the inputs are the core's. Threads: evaluation
// runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class texXSIColor2Alpha : public CommonTexture {
public:
  explicit texXSIColor2Alpha(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<texXSIColor2Alpha> p);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* clrTxt = nullptr;
  TextureFloatInterface* intensityTxt = nullptr;
};

}  // namespace TUtils
