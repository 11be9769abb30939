// TexColorSwitch: one of eight colour inputs by an integer: the first case
// k (0 to 7) whose `valuek` equals `switch_value` gives `colork`'s colour,
// transparent black when that input is not connected; no match gives
// `default_color` (transparent black without it). The bounds follow the
// same choice, (0, 0, 0, 0) to (1, 1, 1, 1) for an unconnected input. A
// CommonTexture (cache, common output modifiers). Owns nothing; the inputs
// are the core's. Threads: evaluation runs on every render thread at once
// and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexColorSwitch : public CommonTexture {
public:
  explicit TexColorSwitch(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexColorSwitch> p);

  static constexpr int caseCount = 8;

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  // The case inputs and values, each bound to its own parameter.
  TextureInterface *color0 = nullptr, *color1 = nullptr, *color2 = nullptr, *color3 = nullptr;
  TextureInterface *color4 = nullptr, *color5 = nullptr, *color6 = nullptr, *color7 = nullptr;
  int value0 = 0, value1 = 0, value2 = 0, value3 = 0, value4 = 0, value5 = 0, value6 = 0, value7 = 0;
  TextureInterface* defaultColor = nullptr;
  int switchValue = 0;

private:
  // The input the switch value chooses (null when it is not connected).
  TextureInterface* chosen() const;
};

}  // namespace TUtils
