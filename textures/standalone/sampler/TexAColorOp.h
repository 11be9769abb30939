// TexAColorOp: two colour inputs, each scaled by a float multiplier,
// combined into fourteen outputs (the scaled colours, product, division,
// minimum, maximum, sum, difference, power, and the red, green, blue, alpha
// and intensity of the first scaled colour); `result_alpha`, when
// connected, is the alpha of every colour result. The plug-in's own colour
// is the output `mode` names (9: the absolute difference; any value outside
// 0..9 gives result_a). Unconnected colours stand by as (0, 0, 0, 0),
// multipliers as 1. A divisor channel closer to 0 than smallestDivisor
// divides to 0, and a divisor range that holds 0 bounds the division by
// (-1e18, 1e18). The plug-in, the difference, the absolute difference and
// the float outputs describe themselves to the real-time path (EXT_RTTEX).
// Outputs read the pointers copied at frameBegin; any number of render
// threads evaluate them at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/sampler/OperandInputs.h"

namespace TUtils::samplerinfo {

// A colour input: value, per-channel range and bump, zero when unconnected.
struct ColorInput {
  TextureInterface* tex = nullptr;
  AColor value(TeskContext& rc) const { return tex ? tex->getTexColor(rc) : AColor(0, 0, 0, 0); }
  void range(Interval out[4]) const;
  Vector bump(TeskContext& rc) const { return tex ? tex->getTexBump(rc) : Vector(0, 0, 0); }
};

// The five inputs as an output holds them, and the terms of the formulas.
struct ColorOperands {
  ColorInput colA, colB;
  FloatInput multA, multB, resultAlpha;

  float ma(TeskContext& rc) const { return multA.value(rc, 1); }
  float mb(TeskContext& rc) const { return multB.value(rc, 1); }
  // The unscaled intensities (r + g + b) / 3.
  static float intensity(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3; }
  // The bump vectors of the scaled colours: A' ma + ma' IA, B' mb + mb' IB.
  Vector bumpA(TeskContext& rc) const;
  Vector bumpB(TeskContext& rc) const;
  // `alpha`, or result_alpha's value when it is connected.
  float alphaOr(TeskContext& rc, float alpha) const { return resultAlpha.tex ? resultAlpha.value(rc, 0) : alpha; }
  // Per channel (r, g, b, a) the ranges of the scaled colours.
  void scaledRangeA(Interval out[4]) const;
  void scaledRangeB(Interval out[4]) const;
  // The bounds of per-channel ranges, the alpha range replaced by result_alpha's when connected.
  void toBounds(const Interval r[4], AColor& lo, AColor& hi) const;
  // The colour of per-channel values r, g, b and alpha.
  static AColor colorOf(const float c[4]) { return AColor(c[0], c[1], c[2], c[3]); }
};

// A colour output of the bare kind.
struct ColorOpOutput : BareOutput<TextureInterface>, ColorOperands {
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    Interval r[4];
    ranges(r);
    toBounds(r, lo, hi);
  }
  virtual void ranges(Interval out[4]) = 0;
};

#define TESK_COLOR_OP(Name)                              \
  struct Name : ColorOpOutput {                         \
    AColor getTexColor(TeskContext& rc) override;       \
    Vector getTexBump(TeskContext& rc) override;        \
    void ranges(Interval out[4]) override;              \
  }
TESK_COLOR_OP(ColorProdTex);
TESK_COLOR_OP(ColorDivTex);
TESK_COLOR_OP(ColorMinTex);
TESK_COLOR_OP(ColorZazEvo);  // the maximum
TESK_COLOR_OP(ColorAddTex);
TESK_COLOR_OP(ColorPowTex);
#undef TESK_COLOR_OP

// result_a, or result_b with the second colour held as the first.
struct ColorMulTex : ColorOpOutput {
  AColor getTexColor(TeskContext& rc) override;
  Vector getTexBump(TeskContext& rc) override { return bumpA(rc); }
  void ranges(Interval out[4]) override { scaledRangeA(out); }
};

// An output of the plug-in-like kind: its own plug-in, whose interfaces
// are the texture part and the real-time part.
template <class Part, class Self>
struct PluginLikeOutput : PluginBase, Part, ColorOperands {
  PluginBase* getPlugin() override { return this; }
  OutputRTPart<Self> rt{static_cast<Self*>(this)};
};

// The difference; with `absolute`, the absolute difference, the plug-in's
// value in mode 9.
struct ColorSubTex : PluginLikeOutput<TextureInterface, ColorSubTex> {
  explicit ColorSubTex(bool absolute = false) : absolute(absolute) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;
  int writeRT(RTTexInterface& self, const char* output, const char* varName, const char* target,
              ShaderSource& source, OCLData* data);
  // The difference's per-channel ranges.
  void ranges(Interval out[4]) const;
  bool absolute;
};
struct ColorDiffTex : ColorSubTex {
  ColorDiffTex() : ColorSubTex(true) {}
};

// Channel `channel` (0..3: r, g, b, a) of the first scaled colour, or with
// channel 4 its intensity.
struct ChannelTex : PluginLikeOutput<TextureFloatInterface, ChannelTex> {
  static constexpr int intensityChannel = 4;
  explicit ChannelTex(int channel) : channel(channel) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;
  int writeRT(RTTexInterface& self, const char* output, const char* varName, const char* target,
              ShaderSource& source, OCLData* data);
  int channel;
};
struct RTex : ChannelTex {
  RTex() : ChannelTex(0) {}
};
struct GTex : ChannelTex {
  GTex() : ChannelTex(1) {}
};
struct BTex : ChannelTex {
  BTex() : ChannelTex(2) {}
};
struct ATex : ChannelTex {
  ATex() : ChannelTex(3) {}
};
struct ITex : ChannelTex {
  ITex() : ChannelTex(intensityChannel) {}
};

class TexAColorOp : public TeskTexture, public RTTexInterface {
public:
  enum Mode {
    modeResultA,
    modeResultB,
    modeProduct,
    modeSum,
    modeDifference,
    modePower,
    modeDivision,
    modeMinimum,
    modeMaximum,
    modeAbsoluteDifference
  };
  explicit TexAColorOp(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexAColorOp> p);
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return TeskTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void frameBegin(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override { return chosen()->getTexColor(rc); }
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override { return chosen()->getTexBump(rc); }
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  TextureInterface* colorA = nullptr;
  TextureInterface* colorB = nullptr;
  TextureFloatInterface* multA = nullptr;
  TextureFloatInterface* multB = nullptr;
  TextureFloatInterface* resultAlpha = nullptr;
  int mode = modeResultA;
  ColorProdTex product;
  ColorAddTex sum;
  ColorSubTex difference;
  ColorDiffTex absoluteDifference;
  ColorMulTex resultA;
  ColorMulTex resultB;
  ColorPowTex power;
  ColorDivTex division;
  ColorMinTex minimum;
  ColorZazEvo maximum;
  RTex red;
  GTex green;
  BTex blue;
  ATex alpha;
  ITex intensity;

private:
  // The colour part of the sub-texture `mode` names.
  TextureInterface* chosen();
};

// The descriptor of the inputs every writer shares: color_a, mult_a,
// color_b, mult_b with "subtex" after each, then the two closing lines.
int writeColorOpSections(RTTexInterface& writer, const ColorOperands& in, const char* output, const char* varName,
                         const char* target, ShaderSource& source, OCLData* data, int mode);

}  // namespace TUtils::samplerinfo
