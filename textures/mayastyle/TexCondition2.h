// TexCondition2: Maya's condition node: two float terms compared with a
// tolerance of 1e-6 (equal, not equal, greater, greater or equal, less,
// less or equal; any other operation is never true) choose one of two
// colours, (0, 0, 0, 1) and (1, 1, 1, 1) when they hold no texture. Only
// the chosen colour is evaluated. Stateless: any number of render threads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexCondition2 : public TeskTexture {
public:
  enum Operation { equal, notEqual, greaterThan, greaterOrEqual, lessThan, lessOrEqual };
  static constexpr float tolerance = 1e-6f;

  explicit TexCondition2(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexCondition2> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  // Whether the operation holds for the terms a and b.
  bool holds(float a, float b) const;

  const AColor whenTrue = AColor(0, 0, 0, 1);   // color_if_true without a texture
  const AColor whenFalse = AColor(1, 1, 1, 1);  // color_if_false without a texture
  int operation = equal;
  TextureFloatInterface* firstTerm = nullptr;
  TextureFloatInterface* secondTerm = nullptr;
  TextureInterface* colorIfTrue = nullptr;
  TextureInterface* colorIfFalse = nullptr;
};

}  // namespace TUtils
