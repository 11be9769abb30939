// TexCombineFloat: a scalar, value (1 - m) + i m, blending value with the
// intensity i (mean of r, g, b, at least 0, at most 1 with texture_clamp)
// of a colour texture by m = texture_multiplier; value alone without a
// texture or with m 0 (the texture is then not evaluated). It describes
// itself to the real-time renderer ("MaterialDescriptor" and OpenCL).
// Evaluation runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexCombineFloat : public TeskTextureFloat, public RTTexInterface {
public:
  explicit TexCombineFloat(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexCombineFloat> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  float value = 0;
  TextureInterface* texture = nullptr;
  float textureMultiplier = 1;
  int textureClamp = 0;
};

}  // namespace TUtils
