// texFabric (TexXSIFabric): plain-woven cloth in the mapped (u, v) plane
// (w is not read). Ten threads per uv unit each way; a checkerboard of
// half-unit cells decides which family lies on top; a thread has a width,
// a rounded profile that darkens into the gap colour at its edges, and may
// wave, wander (jitter) and vary in width and brightness, all by value
// noise. Where neither family covers a cell's corner the gap shows. No bump;
// the real-time description is the framework's bake.
//
// `use_3d_mapping` is listed but not bound: the uvw always comes from the
// generator. A zero thread width makes the threads across it the gap
// colour. `bright_variation` only switches the darkening on: 0.01 darkens as
// much as 1. A float input that is not a finite number, or a weight the
// formulas take out of the finite range, gives the gap colour at that point.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <cmath>

namespace TUtils {

class texFabric : public MappedTexture {
public:
  explicit texFabric(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texFabric> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* uthreadColor = nullptr;
  TextureInterface* vthreadColor = nullptr;
  TextureInterface* gapColor = nullptr;
  TextureFloatInterface* uthreadWidth = nullptr;
  TextureFloatInterface* vthreadWidth = nullptr;
  TextureFloatInterface* uWave = nullptr;
  TextureFloatInterface* vWave = nullptr;
  TextureFloatInterface* randomness = nullptr;
  TextureFloatInterface* widthVariation = nullptr;
  TextureFloatInterface* brightVariation = nullptr;

private:
  // Built-in values, constants and helpers of the evaluation.
  static inline const AColor uthreadFallback{0, 0, 0.1f, 1};
  static inline const AColor vthreadFallback{0, 1, 0, 1};
  static inline const AColor gapFallback{0, 0, 0.5f, 1};
  static constexpr float inputFallback = 0.5f;
  static constexpr float threadsPerUnit = 10;
  static constexpr float pi = 3.1415927f;
  // The profile across a thread: |offset from its middle| * edgeSharpness /
  // half-width, squared; along it, the part of d beyond maxAlong, doubled.
  static constexpr float edgeSharpness = 1.75f;
  static constexpr float maxAlong = 0.25f;

  static float N(float x, float y) { return xsiValueNoise(x, y, 0); }

  // The edge term across a thread of half-width h whose cell starts at c.
  static float across(float p, float c, float h) {
    if (h == 0) return 1;
    const float e = std::fabs(p - (h * 0.5f + c)) * edgeSharpness / h;
    return e * e;
  }
};

}  // namespace TUtils
