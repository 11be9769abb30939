/*
 * Turns noise above a threshold into a blend with a soft edge. The size prepared by frameBegin
 * sets the noise frequency and also divides the footprint, so the filter width follows the scale
 * of the pattern.
 */
#include "textures/maxstyle/TexStucco.h"

#include "textures/maxstyle/BlendNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void TexStucco::declareParams(ParamBlock<TexStucco> p) {
  Blending_Texture::addBlendingTextureParams(p, hasUse3dMapping);
  p.Float("size", 1.0f, "Size").bind(&TexStucco::size);
  p.Float("thickness", 4.0f, "Thickness").bind(&TexStucco::thickness);
  p.Float("threshold", 0.2f, "Threshold").bind(&TexStucco::threshold);
}

void TexStucco::frameBegin(TeskRenderer* renderer) {
  Blending_Texture::frameBegin(renderer);
  frameSize = size == 0 ? 0.0001f : size;
  noise.frequency = 1.0f / frameSize;
}

float TexStucco::getBlend(const Vector& uvw, const Vector& fp, int) {
  const float w = std::max({std::fabs(fp.x), std::fabs(fp.y), std::fabs(fp.z)}) / frameSize;
  const float v = 0.4f * blendNoise(*this, noise, uvw) + 0.5f;
  if (threshold > v) return 0;
  const float width = 0.5f * w + thickness;
  // No width: a step, 0 at the threshold and 1 above it.
  if (width == 0) return v > threshold ? 1.0f : 0.0f;
  const float t = (v - threshold) / width;
  if (t >= 1) return 1;
  // The three pieces meet without a jump or a kink: 0.125 at t = 0.2 and 0.875 at t = 0.8, with
  // slope 1.25 at both.
  if (t < 0.2f) return 3.125f * t * t;
  if (t < 0.8f) return 0.625f * (2 * t - 0.2f);
  return 1 - 3.125f * (1 - t) * (1 - t);
}

Vector TexStucco::getBlendGradient(const Vector& uvw, const Vector& fp) {
  // Cancels the 1 / size that the noise frequency brings into the slope.
  return Blending_Texture::getBlendGradient(uvw, fp) * frameSize;
}

}  // namespace TUtils
