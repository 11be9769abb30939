// The Perlin and Wispy noise types of TexNoiseMaya: a fractal sum of
// lattice noises, each octave moved along its own random direction by
// time; Wispy warps each octave by a slower noise of itself, the warp
// carrying over into the later octaves.
// Threads: as MayaVolumeTexture.
#pragma once
#include "textures/mayastyle/MayaVolumeTexture.h"

#include <cstdint>

namespace TUtils {

class MayaPerlinTexture : public MayaVolumeTexture {
public:
  float eval3D(TeskContext& rc, float u, float v, float w, float time) const override;
  float eval2D(TeskContext& rc, float u, float v, float time) const override;
  // One octave's lattice noise at (x, y, z) or (x, y).
  float octaveNoise3D(float x, float y, float z, float time, int16_t octave) const;
  float octaveNoise2D(float x, float y, float time, int16_t octave) const;

  bool wispy = false;
};

}  // namespace TUtils
