// TexUVWGenToTexture: a UVW generator's coordinates at the shading point
// as the colour (u, v, w, 1); (0, 0, 0, 1) without a generator or where
// its coordinates are not valid. The generator is found at each frame
// start (a plug-in that is no generator, a colour texture among them,
// counts as none); evaluation only reads and runs on every render thread.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexUVWGenToTexture : public TeskTexture {
public:
  explicit TexUVWGenToTexture(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexUVWGenToTexture> p);

  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  const AColor noCoordinates = AColor(0, 0, 0, 1);
  PluginBase* input = nullptr;
  UVWGenInterface* generator = nullptr;
};

}  // namespace TUtils
