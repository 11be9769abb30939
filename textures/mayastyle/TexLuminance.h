// TexLuminance: a colour texture's luminance 0.3 r + 0.59 g + 0.11 b as a
// float texture (its output "luminance" is the plug-in itself); 0 without
// an input. Stateless: any number of render threads evaluate it at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexLuminance : public TeskTextureFloat {
public:
  explicit TexLuminance(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexLuminance> p);

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;

  TextureInterface* input = nullptr;
};

}  // namespace TUtils
