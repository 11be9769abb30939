// TexXSIScalarInvert: max(0, 1 - x) of a scalar x, unlimited above (an
// input of -1 gives 2); 0 without an input. Bounds 0 to 1 (as the node is
// defined). No common output modifiers, no result cache. Owns nothing; the
// input is the core's. Threads: evaluation runs on every render thread at
// once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexXSIScalarInvert : public TeskTextureFloat {
public:
  explicit TexXSIScalarInvert(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexXSIScalarInvert> p);

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override { lo = 0, hi = 1; }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  TextureFloatInterface* input = nullptr;
};

}  // namespace TUtils
