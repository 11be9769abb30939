// TexColorToFloat: the intensity (mean of r, g, b) of a colour texture as a
// scalar; 0 when unset. Its input is registered as a float texture, yet it
// is read as a colour: at frameBegin the plug-in the scene connects is
// asked for its colour-texture part (a plain number, or a plug-in without
// one, counts as unset). Evaluation runs on every render thread at once
// and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TeskPluginParameter;

class TexColorToFloat : public TeskTextureFloat {
public:
  explicit TexColorToFloat(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexColorToFloat> p);

  void frameBegin(TeskRenderer* renderer) override;

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  TeskPluginParameter* inputGiven = nullptr;  // the value the scene gave "input"
  TextureInterface* input = nullptr;          // its colour part, found at frameBegin
};

}  // namespace TUtils
