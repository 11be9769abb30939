// FloatToTex: a float parameter offered as a float texture (the plug-in
// itself); 0 and bounds (0, 0) when it holds no texture. Stateless: any
// number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class FloatToTex : public TeskTextureFloat {
public:
  explicit FloatToTex(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<FloatToTex> p);

  float getTexFloat(TeskContext& rc) override { return input ? input->getTexFloat(rc) : 0.0f; }
  void getTexFloatBounds(float& lo, float& hi) override;

  TextureFloatInterface* input = nullptr;
};

}  // namespace TUtils
