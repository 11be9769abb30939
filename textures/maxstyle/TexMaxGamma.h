// TexMaxGamma: a texture scaled by multiplier and converted to linear from
// an inverse-gamma (color_space 1: v^(1/gamma), negatives to 0) or sRGB
// (2) encoding; 0 and other values leave it linear. The alpha is neither
// scaled nor converted; (0, 0, 0, 0) when unset. It describes itself to the
// real-time renderer ("MaterialDescriptor"). Evaluation runs on every
// render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexMaxGamma : public TeskTexture, public RTTexInterface {
public:
  enum ColorSpace { linear, inverseGamma, sRGB };

  explicit TexMaxGamma(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMaxGamma> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // One channel value scaled and converted.
  float convert(float x) const;

  TextureInterface* input = nullptr;
  float multiplier = 1;
  int colorSpace = linear;
  float gamma = 1;

private:
  AColor convert(const AColor& c) const;
};

}  // namespace TUtils
