/*
 * Sums noise octaves of halving weight and doubling frequency into a speckle blend, scaled by the
 * size that frameBegin prepares.
 */
#include "textures/maxstyle/TexSpeckle.h"

#include "textures/maxstyle/BlendNoise.h"

#include <algorithm>

namespace TUtils {

namespace {
constexpr int octaves = 6;
}  // namespace

void TexSpeckle::declareParams(ParamBlock<TexSpeckle> p) {
  Blending_Texture::addBlendingTextureParams(p, hasUse3dMapping);
  p.Float("size", 1.0f, "Size").bind(&TexSpeckle::size);
}

void TexSpeckle::frameBegin(TeskRenderer* renderer) {
  Blending_Texture::frameBegin(renderer);
  frameSize = size == 0 ? 1.0f : size;
  noise.frequency = 1.0f;
}

float TexSpeckle::getBlend(const Vector& uvw, const Vector&, int forBump) {
  const float k = 10.0f / frameSize;
  Vector q(uvw.x * k, uvw.y * k, uvw.z * k);
  float sum = 0, a = 1;
  for (int i = 0; i < octaves; i++, a *= 2, q = q * 2.0f) sum += stretchedNoise01(blendNoise(*this, noise, q)) / a;
  // The weights add up to 1.96875, so the sum can pass 1; clamping it for bump would flatten the
  // slope there.
  return forBump ? sum : std::min(1.0f, sum);
}

Vector TexSpeckle::getBlendGradient(const Vector& uvw, const Vector& fp) {
  // Cancels k in getBlend, which scales uvw by 10 / size.
  return Blending_Texture::getBlendGradient(uvw, fp) * (frameSize * 0.1f);
}

}  // namespace TUtils
