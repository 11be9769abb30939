// The noise the procedural blends sum: the shared Perlin noise of a mapped
// texture with the blend's own record, as a float; 0 outside a render.
#pragma once
#include "textures/framework/MappedTexture.h"

namespace TUtils {

inline float blendNoise(const MappedTexture& t, const NoiseParams& params, const Vector& q) {
  const PerlinNoise* perlin = t.getPerlinNoise();
  return perlin ? float(perlin->noise(params, q.x, q.y, q.z)) : 0.0f;
}

// A noise value stretched by 1.65, clamped to [-1, 1] and moved into [0, 1].
inline float stretchedNoise01(float n) {
  float v = 1.65f * n;
  v = v > 1 ? 1.0f : (v < -1 ? -1.0f : v);
  return 0.5f * v + 0.5f;
}

}  // namespace TUtils
