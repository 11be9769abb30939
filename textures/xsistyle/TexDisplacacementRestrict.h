// TexDisplacacementRestrict (the type name's spelling is the one scenes
// use): a scalar (0 when unconnected) clipped above at `max_displacement`
// unless that is exactly -1. Bounds: the input's (0 to 2 without one),
// clipped the same way. No common output modifiers, no result cache. Owns
// nothing; the input is the core's. Threads: evaluation runs on every
// render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexDisplacacementRestrict : public TeskTextureFloat {
public:
  explicit TexDisplacacementRestrict(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexDisplacacementRestrict> p);

  static constexpr float noClip = -1;

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  TextureFloatInterface* inputTex = nullptr;
  float maxDisplacement = noClip;
};

}  // namespace TUtils
