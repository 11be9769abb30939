// TexScalarMathBasic: two scalars (0 when unconnected) combined by `op`
// (0 add, 1 subtract, 2 multiply, 3 divide, 0 for a divisor below 1e-6 in
// size, 4 minimum, 5 maximum), clipped above at `max_displacement` unless
// that is exactly -1. The operation is chosen at each frameBegin; an `op`
// outside 0 to 5 keeps the one chosen before, and before any was chosen
// the value is 0 (then clipped). The bounds hold every value: the
// operation over the inputs' bounds (xsiMathOps.h), clipped the same way.
// No common output modifiers, no result cache. Owns nothing; the inputs are
// the core's. Threads: evaluation runs on every render thread at once and
// only reads what frameBegin set.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexScalarMathBasic : public TeskTextureFloat {
public:
  explicit TexScalarMathBasic(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexScalarMathBasic> p);

  static constexpr float noClip = -1;

  void frameBegin(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  int op = 0;
  float maxDisplacement = noClip;
  TextureFloatInterface* input1 = nullptr;
  TextureFloatInterface* input2 = nullptr;

private:
  int selected = -1;  // the operation chosen at frameBegin, none before
};

}  // namespace TUtils
