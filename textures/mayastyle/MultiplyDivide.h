// MultiplyDivide (MayaMultiplyDivide): Maya's multiply-divide node, the
// product, quotient or power of two colours channel by channel (operation
// 1, 2, 3; any other value answers the first colour); an unconnected input
// reads as white, the alpha is 1. The output "color" is the sub-object
// MultiplyDivideTex, which reads its own copy of the inputs and operation,
// taken at each frame start, so that the plug-in and its output agree for
// the whole frame. frameBegin runs alone before shading; evaluation only
// reads and runs on every render thread at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class MultiplyDivideTex : public TextureInterface {
public:
  enum Operation { multiply = 1, divide = 2, power = 3 };
  // Below this fraction of its dividend a divisor gives 0.
  static constexpr float smallestDivisor = 1e-6f;

  PluginBase* getPlugin() override { return owner; }
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  // One channel of the result.
  float apply(float a, float b) const;

  PluginBase* owner = nullptr;
  TextureInterface* color1 = nullptr;
  TextureInterface* color2 = nullptr;
  int operation = multiply;
};

class MultiplyDivide : public TeskTexture {
public:
  explicit MultiplyDivide(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<MultiplyDivide> p);

  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override { return output.getTexColor(rc); }
  void getTexColorBounds(AColor& lo, AColor& hi) override { output.getTexColorBounds(lo, hi); }

  TextureInterface* color1 = nullptr;
  TextureInterface* color2 = nullptr;
  int operation = MultiplyDivideTex::multiply;
  MultiplyDivideTex output;
};

}  // namespace TUtils
