// TexMarbleMax: marble, bands of 17 along x bent by noise, three kinds of
// band (light, dark, veins). Evaluation only reads; frameBegin sets the
// frame's size.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexMarbleMax : public Blending_Texture {
public:
  explicit TexMarbleMax(TeskPluginDesc* desc) : Blending_Texture(desc, hasUse3dMapping) {}
  static void declareParams(ParamBlock<TexMarbleMax> p);
  float getBlend(const Vector& uvw, const Vector& footprint, int forBump) override;
  // The forward differences, times 100 size / 500.
  Vector getBlendGradient(const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  NoiseParams noise{1};
  float size = 70;           // "size"
  float veinWidth = 0.02f;   // "vein_width"
  float frameSize = 70;      // `size`, 0 taken as 1
};

}  // namespace TUtils
