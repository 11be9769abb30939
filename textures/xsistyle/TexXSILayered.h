// TexXSILayered: the Softimage-style layer compositor. The first entry of
// `textures` is the base, taken as it is ((0, 0, 0, 1) without one); every
// further colour texture is masked by its `mask_modes` bits (2: the mask
// texture's value, else the layer's threshold; 4: its alpha; 8: its
// intensity times alpha; 16: 1 where that reaches the threshold value, else
// 0; 1 inverts) and combined with the running colour by its blend mode
// (0 Over ... 14 Blend) at its weight, both operands first multiplied by
// their alphas on all four channels. A float `alpha` finally scales colour
// and alpha. Lists shorter than `textures` fill with Over, no mask, weight
// 1 and threshold 0; entries that are no texture are skipped; a blend mode
// outside 0 to 14 switches its layer off.
//
// The bounds run the same masks and blends over the layers' (and masks')
// bound intervals (ValueInterval.h), so they hold every colour the walk
// gives, the `alpha` scaling included.
//
// The per-layer arrays are built at frameBegin in place of those a frame
// before left (two frameBegins in a row leak nothing) and freed at
// frameEnd. Owns them; the layers and masks are the core's. Threads: the
// evaluations run on every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

#include <vector>

namespace TUtils {

class TexXSILayered : public CommonTexture {
public:
  enum MaskBit { maskInvert = 1, maskConnectionPoint = 2, maskInputAlpha = 4, maskIntensity = 8, maskThreshold = 16 };
  enum BlendMode {
    blendOver, blendIn, blendOut, blendPlus, blendBoundedPlus, blendHideReveal, blendHideRevealBounded,
    blendDifference, blendDarken, blendLighten, blendHardLight, blendSoftLight, blendScreen, blendOverlay,
    blendBlend, blendModeCount
  };

  explicit TexXSILayered(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSILayered> p);

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureFloatInterface* alpha = nullptr;

  struct Layer {
    TextureInterface* texture = nullptr;  // null: the entry is skipped
    TextureFloatInterface* mask = nullptr;
    int blendMode = blendOver, maskMode = 0;
    float weight = 1, threshold = 0;
  };

private:
  std::vector<Layer> layers;
};

}  // namespace TUtils
