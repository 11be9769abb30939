// The Billow noise type of TexNoiseMaya: space in cells, 20 to a unit and
// repeating every unit, each cell holding one blob jittered about its
// centre by `randomness`; a point sums the falloffs of the blobs of the 27
// (9) cells around it, the blobs' sizes and strengths varied at random by
// `size_rand` and `spottyness`. The octaves' sum is normalised by their
// weights.
// Threads: as MayaVolumeTexture.
#pragma once
#include "textures/mayastyle/MayaVolumeTexture.h"

namespace TUtils {

class MayaBillowTexture : public MayaVolumeTexture {
public:
  // falloff values.
  static constexpr int falloffLinear = 0;
  static constexpr int falloffSmooth = 1;
  static constexpr int falloffFast = 2;
  static constexpr int falloffBubble = 3;

  float eval3D(TeskContext& rc, float u, float v, float w, float time) const override;
  float eval2D(TeskContext& rc, float u, float v, float time) const override;

  float density = 1, spottyness = 0.1f, randomness = 1, sizeRand = 0;
  int falloff = falloffFast;

private:
  // A blob's contribution at squared scaled distance d2 (< 1); a falloff
  // outside 0..3 falls off as Fast, the parameter's default.
  float blob(float d2) const;
  // The blob's size and strength factors from the cell's table entries.
  float sized(float d2, float r) const;
  float spotted(float c, float r) const;
};

}  // namespace TUtils
