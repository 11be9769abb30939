/*
 * Multiplies thresholded noise octaves and returns the complement, so a single octave below the
 * transition is enough to give the full blend of 1. frameBegin turns the size into the noise
 * frequency that getBlend then uses.
 */
#include "textures/maxstyle/TexSplat.h"

#include "textures/maxstyle/BlendNoise.h"

namespace TUtils {

void TexSplat::declareParams(ParamBlock<TexSplat> p) {
  Blending_Texture::addBlendingTextureParams(p, hasUse3dMapping | needsNoise);
  p.Float("size", 1.0f, "Size").bind(&TexSplat::size);
  p.Int("iterations", 4, "Number of iterations for the fractal generator").bind(&TexSplat::iterations);
  p.Float("threshold", 0.2f, "Threshold").bind(&TexSplat::threshold);
  p.Float("smoothing", 0.02f, "Transition smoothing").bind(&TexSplat::smoothing);
}

void TexSplat::frameBegin(TeskRenderer* renderer) {
  Blending_Texture::frameBegin(renderer);
  // A size of 0 has no frequency; it renders as size 1.
  noise.frequency = 1.0f / (size == 0 ? 1.0f : size);
}

float TexSplat::getBlend(const Vector& uvw, const Vector&, int) {
  // The same result as the empty product would give, 1 - 1.
  if (iterations < 1) return 0;
  const float lo = threshold - smoothing, hi = threshold + smoothing;
  float m = 1;
  Vector q = uvw;
  for (int k = 0; k < iterations; k++, q = q * 2.0f) {
    const float v = stretchedNoise01(blendNoise(*this, noise, q));
    float s;
    if (v < lo) {
      s = 0;
    } else if (v > hi) {
      s = 1;
    } else if (!(hi > lo)) {
      s = 1;  // a transition of no width is a step, 1 at and above the threshold
    } else {
      // With the default settings the transition runs from 0.18 to 0.22; noise of 0.19 gives t =
      // 0.25 and s = 0.15625.
      const float t = (v - lo) / (hi - lo);
      s = t * t * (3 - 2 * t);
    }
    m *= s;
  }
  return 1 - m;
}

}  // namespace TUtils
