// TexSpeckle: speckle, six octaves of stretched noise summed; the colour
// blend stops at 1, the gradient's samples do not. Evaluation only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexSpeckle : public Blending_Texture {
public:
  explicit TexSpeckle(TeskPluginDesc* desc) : Blending_Texture(desc, hasUse3dMapping) {}
  static void declareParams(ParamBlock<TexSpeckle> p);
  float getBlend(const Vector& uvw, const Vector& footprint, int forBump) override;
  // The forward differences, times 0.1 size.
  Vector getBlendGradient(const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  NoiseParams noise{1};
  float size = 1;       // "size"
  float frameSize = 1;  // `size`, 0 taken as 1
};

}  // namespace TUtils
