// TexVectorToColor: a vector texture read as a colour (x, y, z, 1); the
// zero vector when unconnected. Stateless: any number of render threads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexVectorToColor : public TeskTexture {
public:
  explicit TexVectorToColor(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexVectorToColor> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  const Vector zero = Vector(0, 0, 0);
  TextureVectorInterface* input = nullptr;
};

}  // namespace TUtils
