// TexHSVToRGB: an HSV colour texture (hue in degrees in red, saturation in
// green, value in blue) converted to RGB, the alpha passed through; an
// unconnected input reads as opaque black. Its bounds are the converted
// bounds of a constant input, else ranges that hold every converted colour
// of the input's range. Stateless: any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexHSVToRGB : public TeskTexture {
public:
  explicit TexHSVToRGB(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexHSVToRGB> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  TextureInterface* inHsv = nullptr;
};

}  // namespace TUtils
