// TexMayaConversion: Maya's unit conversion, a float texture times a
// constant factor (its output "output" is the plug-in itself); 0 without
// an input. Stateless: any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexMayaConversion : public TeskTextureFloat {
public:
  explicit TexMayaConversion(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexMayaConversion> p);

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;

  TextureFloatInterface* input = nullptr;
  float conversionFactor = 1;
};

}  // namespace TUtils
