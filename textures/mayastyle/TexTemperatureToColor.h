// TexTemperatureToColor: the colour of a black body (blackBodyColor) at the
// temperature read from "input" (its channel mean) times "temperature",
// kelvin, with anything below 1000 K (or not a number) read as 1000 K; the
// colour is scaled so that its brightest channel is 1 and keeps the input's
// alpha. Opaque black without an input. The output "color" is the plug-in's
// own colour. Stateless: any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexTemperatureToColor : public TeskTexture {
public:
  explicit TexTemperatureToColor(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexTemperatureToColor> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  TextureInterface* input = nullptr;
  float temperature = 1.0f;
};

}  // namespace TUtils
