// TexStucco: stucco, noise above `threshold` rising over `thickness` (plus
// half the footprint, so wide footprints soften it) through a smooth
// S-curve. Evaluation only reads; frameBegin sets the frame's size.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexStucco : public Blending_Texture {
public:
  explicit TexStucco(TeskPluginDesc* desc) : Blending_Texture(desc, hasUse3dMapping) {}
  static void declareParams(ParamBlock<TexStucco> p);
  float getBlend(const Vector& uvw, const Vector& footprint, int forBump) override;
  // The forward differences, times the size.
  Vector getBlendGradient(const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  NoiseParams noise{1};
  float size = 1;          // "size"
  float threshold = 0.2f;  // "threshold"
  float thickness = 4;     // "thickness"
  float frameSize = 1;     // `size`, 0 taken as 0.0001
};

}  // namespace TUtils
