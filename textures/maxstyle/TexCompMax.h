// TexCompMax: two colour textures, sourceA and sourceB, combined channel by
// channel (r, g, b and a) by one of seven operators, with the bump of the
// matching rule of differentiation. The common output modifiers and the
// result cache apply (CommonTexture). A missing source counts as black with
// alpha 0; an operator outside 0-6 makes the point invalid, so the texture
// shows its no-uvw colour. Evaluation runs on every render thread at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexCompMax : public CommonTexture {
public:
  enum Operator { opAdd, opSubtract, opDifference, opMultiply, opDivide, opMinimum, opMaximum, operatorCount };

  explicit TexCompMax(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexCompMax> p);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext& rc, bool* valid) override;

  // The operator on one channel (0 for an unknown operator).
  static float apply(int op, float a, float b);

  TextureInterface* sourceA = nullptr;  // "sourceA"
  TextureInterface* sourceB = nullptr;  // "sourceB"
  int op = opAdd;                       // "operator"
};

}  // namespace TUtils
