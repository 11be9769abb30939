// TexVertexColorDirect: the named colour set "color_set_name" of the hit
// surface, through the vertex-colour-set interface of the hit's shade data
// (framework/VertexColorSetInterface.h); (0, 0, 0, 1) where the shade data
// has none. The share of the hit without a colour of the set, as the
// interface answers it, is filled with "default_color". Stateless: any
// number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexVertexColorDirect : public TeskTexture {
public:
  explicit TexVertexColorDirect(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexVertexColorDirect> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  CharString colorSetName;
  TextureInterface* defaultColor = nullptr;
};

}  // namespace TUtils
