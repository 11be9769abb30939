// TexColorMathBasic: two colours ((0, 0, 0, 1) when unconnected) combined
// channel by channel by `op` (as TexScalarMathBasic's: add, subtract,
// multiply, divide, minimum, maximum): all four channels with `alpha`, else
// r, g and b, the alpha input 1's. The operation is chosen at each
// frameBegin; an `op` outside 0 to 5 keeps the one chosen before, and
// before any was chosen the colour is (0, 0, 0, 0). The bounds hold every
// value: the operation over the inputs' bounds channel by channel
// (xsiMathOps.h), an unconnected input bounded by its built-in colour
// (bounds of (0, 0, 0, 0) would leave its alpha of 1 out). No common output
// modifiers, no result cache. Owns nothing; the inputs are the core's.
// Threads: evaluation runs on every render thread at once and only reads
// what frameBegin set.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexColorMathBasic : public TeskTexture {
public:
  explicit TexColorMathBasic(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexColorMathBasic> p);

  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  int op = 0;
  int useAlpha = 0;
  TextureInterface* input1 = nullptr;
  TextureInterface* input2 = nullptr;

private:
  int selected = -1;  // the operation chosen at frameBegin, none before
  bool selectedAlpha = false;
};

}  // namespace TUtils
