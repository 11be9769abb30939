// TexSetRange: Maya's set-range node, each channel of `value` mapped
// linearly from [oldMin, oldMax] onto [newMin, newMax], unclamped; equal
// old bounds are moved apart by oldMaxOffset; an unconnected input reads
// as black, the alpha is 1. Stateless: any number of render threads at
// once, in fixed time without allocation.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexSetRange : public TeskTexture {
public:
  // Added to an old maximum equal to its minimum.
  static constexpr float oldMaxOffset = 1000000.0f;

  explicit TexSetRange(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexSetRange> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  const Color zero = Color(0, 0, 0);  // read for every unconnected input
  TextureInterface* value = nullptr;
  TextureInterface* oldMin = nullptr;
  TextureInterface* oldMax = nullptr;
  TextureInterface* newMin = nullptr;
  TextureInterface* newMax = nullptr;
};

}  // namespace TUtils
