// TexFloatOp: two float inputs combined nine ways, each result its own float
// output (product, ratio, sum, difference, power, sine and cosine of the
// product, minimum, maximum); the plug-in's own value is the sum. An
// unconnected input stands by with the value of its output's row (0 for a
// and b of the product, sum and difference; 0 for a and 1 for b elsewhere).
// The ratio is 0 for a divisor closer to 0 than smallestDivisor, and its
// bounds are (-1e18, 1e18) when the divisor's range holds 0.
// Outputs read the input pointers copied at frameBegin; any number of
// render threads evaluate them at once.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/sampler/OperandInputs.h"

namespace TUtils::samplerinfo {

// An output of the two inputs, with its stand-by values.
struct FloatOpOutput : BareOutput<TextureFloatInterface> {
  FloatOpOutput(float standByA, float standByB) : standByA(standByA), standByB(standByB) {}
  float a(TeskContext& rc) const { return inA.value(rc, standByA); }
  float b(TeskContext& rc) const { return inB.value(rc, standByB); }
  Interval rangeA() const { return inA.range(standByA); }
  Interval rangeB() const { return inB.range(standByB); }
  void getTexFloatBounds(float& lo, float& hi) override {
    const Interval r = range();
    lo = r.lo;
    hi = r.hi;
  }
  virtual Interval range() = 0;

  FloatInput inA, inB;
  const float standByA, standByB;
};

#define TESK_FLOAT_OP(Name, standByB)                           \
  struct Name : FloatOpOutput {                                \
    Name() : FloatOpOutput(0, standByB) {}                     \
    float getTexFloat(TeskContext& rc) override;               \
    Interval range() override;                                 \
    Vector getTexBump(TeskContext& rc) override;               \
  }
TESK_FLOAT_OP(ProdTex, 0);
TESK_FLOAT_OP(RatioTex, 1);
TESK_FLOAT_OP(FloatAddTex, 0);
TESK_FLOAT_OP(FloatSubTex, 0);
TESK_FLOAT_OP(FloatPowTex, 1);
TESK_FLOAT_OP(FloatSinTex, 1);
TESK_FLOAT_OP(FloatCosTex, 1);
TESK_FLOAT_OP(FloatMinTex, 1);
TESK_FLOAT_OP(FloatZazEvo, 1);  // the maximum
#undef TESK_FLOAT_OP

class TexFloatOp : public TeskTextureFloat {
public:
  explicit TexFloatOp(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexFloatOp> p);
  void frameBegin(TeskRenderer* renderer) override;

  float getTexFloat(TeskContext& rc) override { return sum.getTexFloat(rc); }
  void getTexFloatBounds(float& lo, float& hi) override { sum.getTexFloatBounds(lo, hi); }

  TextureFloatInterface* floatA = nullptr;
  TextureFloatInterface* floatB = nullptr;
  ProdTex product;
  RatioTex ratio;
  FloatAddTex sum;
  FloatSubTex difference;
  FloatPowTex power;
  FloatSinTex sine;
  FloatCosTex cosine;
  FloatMinTex minimum;
  FloatZazEvo maximum;
};

}  // namespace TUtils::samplerinfo
