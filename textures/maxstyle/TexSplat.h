// TexSplat: splatter, the product of `iterations` octaves of smoothstepped
// noise around `threshold` (width `smoothing`), shown as 1 minus it.
// Evaluation only reads; frameBegin sets the frequency.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexSplat : public Blending_Texture {
public:
  explicit TexSplat(TeskPluginDesc* desc) : Blending_Texture(desc, hasUse3dMapping) {}
  static void declareParams(ParamBlock<TexSplat> p);
  float getBlend(const Vector& uvw, const Vector& footprint, int forBump) override;
  void frameBegin(TeskRenderer* renderer) override;

  NoiseParams noise{1};
  float size = 1;          // "size"; 0 is taken as 1
  float threshold = 0.2f;  // "threshold"
  float smoothing = 0.02f; // "smoothing"
  int iterations = 4;      // "iterations"
};

}  // namespace TUtils
