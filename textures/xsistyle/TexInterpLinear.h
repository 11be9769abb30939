// TexInterpLinear: a scalar remapped linearly from an old range to a new
// one, c + (d - c)(x - a)/(b - a), unclamped; 0 when the old range is
// narrower than 1e-5. Unconnected: x 0.5, a 0, b 1, c 0.2, d 0.8. The
// bounds are the inputs' ranges together (0 to 1 without an input),
// widened to hold every value the remap gives over them (interval
// arithmetic, xsiMathOps.h; unbounded where the old range may close up).
// No common output modifiers, no result cache. Owns nothing; the inputs are
// the core's. Threads: evaluation runs on every render thread at once and
// only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexInterpLinear : public TeskTextureFloat {
public:
  explicit TexInterpLinear(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexInterpLinear> p);

  static constexpr float narrowestRange = 1e-5f;

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  TextureFloatInterface* input = nullptr;
  TextureFloatInterface* oldrangeMin = nullptr;
  TextureFloatInterface* oldrangeMax = nullptr;
  TextureFloatInterface* newrangeMin = nullptr;
  TextureFloatInterface* newrangeMax = nullptr;
};

}  // namespace TUtils
