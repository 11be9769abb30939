/*
 * Computes a marble blend value by cutting a noise-bent x coordinate into numbered bands and
 * giving each group of bands its own formula. frameBegin must run first, since both the blend and
 * its gradient scale by frameSize.
 */
#include "textures/maxstyle/TexMarbleMax.h"

#include "textures/maxstyle/BlendNoise.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

namespace {
constexpr int bands = 17;
// The largest floats whose truncation fits in 32 bits.
constexpr float intLimit = 2147483520.0f;
}  // namespace

void TexMarbleMax::declareParams(ParamBlock<TexMarbleMax> p) {
  Blending_Texture::addBlendingTextureParams(p, hasUse3dMapping);
  p.Float("size", 70.0f, "Size").bind(&TexMarbleMax::size);
  p.Float("vein_width", 0.02f, "Vein width").bind(&TexMarbleMax::veinWidth);
}

void TexMarbleMax::frameBegin(TeskRenderer* renderer) {
  // The base's frameBegin brings the parameter values up to the frame.
  Blending_Texture::frameBegin(renderer);
  // getBlend divides by this, so zero is replaced.
  frameSize = size == 0 ? 1.0f : size;
  noise.frequency = 1.0f;
}

float TexMarbleMax::getBlend(const Vector& uvw, const Vector&, int) {
  const float s = 500.0f / frameSize;
  const float X = s * uvw.x, Y = s * uvw.y, Z = s * uvw.z;
  // With the default width 0.02, v grows by 1 per 50 units of X, so the 17 bands repeat every 850.
  const float v = (X + 10000.0f) * veinWidth + 7.0f * blendNoise(*this, noise, Vector(X / 100, Y / 200, Z / 200));
  // Far-away or undefined coordinates stay inside the integer range.
  const float vc = v > intLimit ? intLimit : (v < -intLimit ? -intLimit : (v == v ? v : 0.0f));
  const int32_t i = int32_t(vc);
  const int32_t m = i % bands;
  if (m < 4) return 0.2f * blendNoise(*this, noise, Vector(X / 70, Y / 50, Z / 50)) + 0.7f;
  const float vein = blendNoise(*this, noise, Vector(X / 100, Y / 100, X / 100));
  if (m >= 9 && m < 12) return 0.2f * (vein + 1);
  const float t = std::fabs(v - 10.5f - (float(i) / float(bands)) * float(bands)) * 0.1538462f;
  return 0.4f + 0.3f * t + 0.2f * vein;
}

Vector TexMarbleMax::getBlendGradient(const Vector& uvw, const Vector& fp) {
  // The default size 70 gives a factor of 14.
  return Blending_Texture::getBlendGradient(uvw, fp) * (100.0f * frameSize / 500.0f);
}

}  // namespace TUtils
