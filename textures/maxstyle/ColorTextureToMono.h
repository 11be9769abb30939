// ColorTextureToMono: a scalar texture, the mean of color_texture's r, g, b
// times value (value alone without a texture; 0, evaluating nothing, when
// value is 0). Evaluation runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class ColorTextureToMono : public TeskTextureFloat {
public:
  explicit ColorTextureToMono(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<ColorTextureToMono> p);

  float getTexFloat(TeskContext& rc) override;
  // Scaled by value: a negative value gives lo above hi.
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override { return Vector(0, 0, 0); }

  float value = 0;
  TextureInterface* colorTexture = nullptr;
};

}  // namespace TUtils
