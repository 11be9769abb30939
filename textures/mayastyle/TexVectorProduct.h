// TexVectorProduct: Maya's vector-product node over vectors carried as
// colours (red, green, blue as x, y, z): no operation (0), dot (1), cross
// (2), vector-matrix (3) or point-matrix (4) product, optionally
// normalised; any other operation answers (1, 0, 0). Unconnected vectors
// read as zero, an unconnected transform as the identity; the alpha is 1.
// Stateless: any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexVectorProduct : public TeskTexture {
public:
  enum Operation { noOperation, dotProduct, crossProduct, vectorMatrixProduct, pointMatrixProduct };
  // Vectors not longer than this are left as they are by normalisation.
  static constexpr double shortestNormalised = 1e-12;

  explicit TexVectorProduct(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexVectorProduct> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  const Vector zero = Vector(0, 0, 0);
  const Vector outOfRange = Vector(1, 0, 0);  // the answer of an unknown operation
  const Transform identity = Transform::identity();
  int operation = dotProduct;
  int normalize = 0;
  TextureInterface* input1 = nullptr;
  TextureInterface* input2 = nullptr;
  TextureTransformInterface* transform = nullptr;
};

}  // namespace TUtils
