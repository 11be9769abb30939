// The Wave noise type of TexNoiseMaya: each octave the mean of num_waves
// plane waves with random directions and phases from the table.
// Threads: as MayaVolumeTexture.
#pragma once
#include "textures/mayastyle/MayaVolumeTexture.h"

#include <cstdint>

namespace TUtils {

class MayaCosineTexture : public MayaVolumeTexture {
public:
  float eval3D(TeskContext& rc, float u, float v, float w, float time) const override;
  float eval2D(TeskContext& rc, float u, float v, float time) const override;

  // The parameter's low 16 bits: a count above 32767 wraps negative and
  // gives no waves.
  int16_t numWaves = 5;
};

}  // namespace TUtils
