// EXT_TEXTURE_MATRIX: a matrix-valued texture, a 3 x 3 matrix at the shading
// point (beside the colour, scalar, integer, vector and transform parts of
// TeskTexture.h). Evaluated on the render threads at once.
#pragma once
#include "platform/core/TeskTexture.h"

namespace TUtils {

class TextureMatrixInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TEXTURE_MATRIX; }
  const char* getName() override { return "EXT_TEXTURE_MATRIX"; }
  virtual Matrix getTexMatrix(TeskContext& context) { return Matrix::identity(); }
};

}  // namespace TUtils
