/*
 * Builds a smoke pattern from noise octaves, using a direction table that frameBegin must have
 * filled before getBlend reads it. Each octave has twice the frequency and half the weight of the
 * one before, and moves 2.4 times as far with the phase.
 */
#include "textures/maxstyle/TexSmoke.h"

#include "textures/framework/TexRandom.h"
#include "textures/maxstyle/BlendNoise.h"

#include <cmath>

namespace TUtils {

void TexSmoke::declareParams(ParamBlock<TexSmoke> p) {
  Blending_Texture::addBlendingTextureParams(p, hasUse3dMapping);
  p.Float("size", 1.0f, "Size").bind(&TexSmoke::size);
  p.Int("iterations", 5, "Iterations").bind(&TexSmoke::iterations);
  p.Float("phase", 0.0f, "Phase").bind(&TexSmoke::phase);
  p.Float("exponent", 1.5f, "Exponent").bind(&TexSmoke::exponent);
}

void TexSmoke::frameBegin(TeskRenderer* renderer) {
  Blending_Texture::frameBegin(renderer);
  frameSize = size == 0 ? 1.0f : size;
  // The cap keeps k inside offsets; a count of 0 or less runs neither loop.
  frameIterations = iterations > maxOctaves ? maxOctaves : iterations;
  noise.frequency = 1.0f;
  TexRandom random(1);
  for (int k = 0; k < frameIterations; k++) {
    // Separate draws fix their order, which is unspecified between constructor arguments.
    const float a = random.get(), b = random.get(), c = random.get();
    offsets[k] = Vector(2 * a - 1, 2 * b - 1, 2 * c - 1);
  }
}

float TexSmoke::getBlend(const Vector& uvw, const Vector&, int) {
  Vector q(uvw.x / frameSize, uvw.y / frameSize, uvw.z / frameSize);
  float sum = 0, a = 1, r = 1;
  for (int k = 0; k < frameIterations; k++, a *= 2, r *= 2.4f, q = q * 2.0f) {
    const float s = phase * r;
    sum += std::fabs(blendNoise(*this, noise, offsets[k] * s + q)) / a;
  }
  return sum > 1 ? 1.0f : std::pow(sum, exponent);
}

Vector TexSmoke::getBlendGradient(const Vector& uvw, const Vector& fp) {
  // getBlend divides uvw by the size, which divides the slope too; this factor cancels that.
  return Blending_Texture::getBlendGradient(uvw, fp) * frameSize;
}

}  // namespace TUtils
