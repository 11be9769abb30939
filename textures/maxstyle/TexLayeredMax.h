// TexLayeredMax: a stack of textures, bottom first, each with an optional
// mask, an opacity and one of 25 blend modes, composited with their alpha
// into one premultiplied colour; the bump of the stack is composited
// alongside and the colour bounds follow the layers' own. An optional float
// texture `alpha` scales the result. A CommonTexture: the common output
// modifiers and the result cache apply; each layer evaluates itself at the
// shading context (no uvw generator of its own).
//
// Missing textures are skipped, a missing mask covers fully, modes and
// opacities shorter than the layers are filled with 1; a mode outside 0-24
// blends to black. Nothing is logged.
//
// Threads: the layer arrays are built at frameBegin and only read while
// shading; the running values of an evaluation stay on its stack.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/TeskPluginList.h"
#include "textures/framework/CommonTexture.h"

#include <vector>

namespace TUtils {

class TexLayeredMax : public CommonTexture {
public:
  static constexpr int modeCount = 25;

  explicit TexLayeredMax(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexLayeredMax> p);

  // Layer colour a over the colour below it, b, by `mode` (black for an
  // unknown mode).
  static Color blend(int mode, const Color& a, const Color& b);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext& rc, bool* valid) override;

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // Parameters.
  TeskPluginList textures;
  TeskPluginList masks;
  TextureFloatInterface* alpha = nullptr;

private:
  // Layer i: texture i, mask i (null past the masks), mode i, opacity i.
  struct Layer {
    TextureInterface* texture;
    TextureInterface* mask;
    int mode;
    float opacity;
  };
  // The stack composited at the point: the colour C (not premultiplied),
  // its alpha A and, with `bump`, the bump G.
  void composite(TeskContext& rc, Color& c, float& a, Vector* bump) const;

  // Built at frameBegin, released at frameEnd: one entry per `textures` entry.
  std::vector<Layer> layers;
};

}  // namespace TUtils
