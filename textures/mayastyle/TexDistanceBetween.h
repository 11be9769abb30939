// TexDistanceBetween: the distance between two points (colours read as
// x, y, z; zero when unconnected), each moved by its own transform (the
// identity when unconnected), as a float texture (its output "distance" is
// the plug-in itself); it cannot be bounded. Stateless: any number of
// render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexDistanceBetween : public TeskTextureFloat {
public:
  explicit TexDistanceBetween(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexDistanceBetween> p);

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;

  const Vector zero = Vector(0, 0, 0);
  const Transform identity = Transform::identity();
  TextureInterface* point1 = nullptr;
  TextureInterface* point2 = nullptr;
  TextureTransformInterface* transform1 = nullptr;
  TextureTransformInterface* transform2 = nullptr;
};

}  // namespace TUtils
