// Float3ToAColor: a colour of three float inputs and an alpha input (each 1
// when unconnected), its colour channels optionally inverted (max(0, 1 - c);
// the alpha is not), with its own real-time description. The plug-in's own
// colour is its `color` output's, which is of the plug-in-like kind: its
// texture part's plug-in answers EXT_RTTEX. The output reads the values
// copied at frameBegin; any number of render threads evaluate it at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/sampler/OperandInputs.h"

namespace TUtils::samplerinfo {

class Float3ToAColorTex : public PluginBase, public TextureInterface {
public:
  static constexpr int rtSlot = -975;

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return &rt;
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;
  int writeRT(RTTexInterface& self, const char* output, const char* varName, const char* target,
              ShaderSource& source, OCLData* data);

  OutputRTPart<Float3ToAColorTex> rt{this};
  FloatInput channels[3], alpha;
  int invert = 0;
};

class Float3ToAColor : public TeskTexture {
public:
  explicit Float3ToAColor(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<Float3ToAColor> p);
  void frameBegin(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override { return color.getTexColor(rc); }
  void getTexColorBounds(AColor& lo, AColor& hi) override { color.getTexColorBounds(lo, hi); }
  Vector getTexBump(TeskContext& rc) override { return color.getTexBump(rc); }

  Float3ToAColorTex color;
  TextureFloatInterface* float1 = nullptr;
  TextureFloatInterface* float2 = nullptr;
  TextureFloatInterface* float3 = nullptr;
  TextureFloatInterface* alphaInput = nullptr;
  int invert = 0;
};

}  // namespace TUtils::samplerinfo
