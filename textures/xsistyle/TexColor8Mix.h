// TexColor8Mix: up to seven colour layers over `base_color`, in the manner
// of XSI's eight-colour mixer. At frameBegin the slots whose `inuse` flag
// is set gather, in slot order, into a working list; a slot whose mode lies
// outside the 17 blend functions (0 to 16) is left out of it, as if
// switched off. Shading starts from the base colour ((0, 0, 0, 0) without
// one) and a weight register (1, 1, 1, 0), and for each listed slot with a
// colour texture takes its weight texture's colour into the register (when
// it has one), scales the register by the layer's alpha (`alpha` flag) and
// blends the layer in. A slot without a weight uses the register as the one
// before left it.
//
// The bounds run the same walk over the base's, layers' and weights' bound
// intervals (ValueInterval.h): they hold every colour it gives, the base
// and the first layer included. No bump. A CommonTexture (cache, common
// output modifiers). Owns its working list; the inputs are the core's.
// Threads: the evaluations run on every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexColor8Mix : public CommonTexture {
public:
  static constexpr int slotCount = 7;
  static constexpr int blendCount = 17;

  explicit TexColor8Mix(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexColor8Mix> p);

  void frameBegin(TeskRenderer* renderer) override;
  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  // One layer slot's parameters (colorK, modeK, weightK, alphaK, inuseK).
  struct Slot {
    TextureInterface* color = nullptr;
    int mode = 0;
    TextureInterface* weight = nullptr;
    int alpha = 0, inuse = 0;
  };
  TextureInterface* baseColor = nullptr;
  Slot slots[slotCount];

private:
  Slot working[slotCount];  // the switched-on slots, in slot order
  int workingCount = 0;
};

}  // namespace TUtils
