// TexCombineColorLightMtl: a texture composited over a constant colour C by
// its own alpha a (not clamped), (C (1 - a) + t a) k with k =
// result_multiplier, opaque; C k without a texture. It describes itself to
// the real-time renderer ("MaterialDescriptor"). Evaluation runs on every
// render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexCombineColorLightMtl : public TeskTexture, public RTTexInterface {
public:
  explicit TexCombineColorLightMtl(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexCombineColorLightMtl> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  Color color{0, 0, 0};
  TextureInterface* texture = nullptr;
  float resultMultiplier = 1;

private:
  Color combine(const Color& t, float a) const { return (color * (1.0f - a) + t * a) * resultMultiplier; }
};

}  // namespace TUtils
