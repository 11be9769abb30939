// Gamma (MayaGamma): Maya's gamma-correct node, each channel of the input
// raised to 1 / gamma of the same channel of the gamma colour; a gamma
// below 1e-6 gives 0, an unconnected input reads as white, the alpha is 1.
// Its real-time description ("MaterialDescriptor") is the input's, then
// the line "gamma" with the reciprocal of the gamma's mid-range. Stateless:
// any number of render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class Gamma : public TeskTexture, public RTTexInterface {
public:
  static constexpr float smallestGamma = 1e-6f;

  explicit Gamma(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<Gamma> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // One channel: a^(1/g), 0 for g below smallestGamma.
  static float correct(float a, float g);

  TextureInterface* input = nullptr;
  TextureInterface* gamma = nullptr;
};

}  // namespace TUtils
