// TexLayered: colour textures composited in list order, the first at the
// bottom, each by its blend mode (`blend_modes`, missing entries Over),
// from (0, 0, 0, 0); r, g, b clamped below at 0 at the end, then scaled by
// the float mask `alpha` (alpha becoming f - (1 - A) f). The bump walks the
// same layers, blending their bump vectors by the same modes; it is zero
// when the final colour's mean is negative. A list entry that is no colour
// texture is skipped with its mode; a mode outside 0 to 12 leaves colour
// and bump as they were.
//
// The bounds come from the same blend formulas over the layers' bound
// intervals (ValueInterval.h), from the interval [0, 0] of the start, with
// the final clamp and the mask's bounds: they hold every colour the walk
// gives (a fold from an empty interval at +-1e18 would give about
// +-1e18 (1 - a) for a translucent first layer). The real-time description
// ("MaterialDescriptor" only) lists the layers and their modes.
//
// The layer and mode arrays are built at frameBegin, replacing a frame's
// before, and freed at frameEnd. Owns them; the layers are the core's.
// Threads: the evaluations run on every render thread at once and only
// read; frameBegin, frameEnd and writeRTSource run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

#include <vector>

namespace TUtils {

class TexLayered : public CommonTexture, public RTTexInterface {
public:
  enum BlendMode {
    blendNone, blendOver, blendIn, blendOut, blendAdd, blendSubtract, blendMultiply, blendDifference,
    blendLighten, blendDarken, blendSaturate, blendDesaturate, blendIlluminate, blendModeCount
  };
  // The slot that marks a layer in a material description.
  static constexpr int rtSlotLayer = -988;

  explicit TexLayered(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexLayered> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext& rc, bool* valid) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  TextureFloatInterface* alpha = nullptr;

private:
  std::vector<TextureInterface*> layers;  // null where the entry is no colour texture
  std::vector<int> modes;                 // at least as long as layers
};

}  // namespace TUtils
