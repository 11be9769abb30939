// TexSmoke: smoke, a sum of |noise| octaves each moved along its own fixed
// random direction by `phase`, raised to `exponent`. frameBegin fills the
// direction table (the same in every frame); evaluation only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexSmoke : public Blending_Texture {
public:
  static constexpr int maxOctaves = 19;

  explicit TexSmoke(TeskPluginDesc* desc) : Blending_Texture(desc, hasUse3dMapping) {}
  static void declareParams(ParamBlock<TexSmoke> p);
  float getBlend(const Vector& uvw, const Vector& footprint, int forBump) override;
  // The forward differences, times the size.
  Vector getBlendGradient(const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  NoiseParams noise{1};
  float size = 1;         // "size"
  float phase = 0;        // "phase"
  float exponent = 1.5f;  // "exponent"
  int iterations = 5;     // "iterations"
  float frameSize = 1;    // `size`, 0 taken as 1
  int frameIterations = 5;  // `iterations`, at most maxOctaves
  Vector offsets[20];       // per octave, in [-1, 1)^3
};

}  // namespace TUtils
