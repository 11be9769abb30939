/*
 * Computes arithmetic on two float textures, giving a value, an interval and a bump vector for
 * each operation. Values and bumps are worked out at the shading point through a() and b(), which
 * fall back on stand-by values, while intervals come from the operand ranges alone. The bump
 * vectors follow the rules of differentiation, except for the power, which gives noBump.
 * frameBegin has to run before evaluation, because it hands the bound inputs to the outputs.
 */
#include "textures/standalone/sampler/TexFloatOp.h"

#include <cmath>

namespace TUtils::samplerinfo {

namespace {
// Sine and cosine stay within -1 to 1 for any argument, so the operand ranges are not consulted.
Interval wholeCircle() { return {-1, 1}; }
// The smallest and largest of the four ends.
Interval hull(Interval a, Interval b) { return Interval::of({a.lo, a.hi, b.lo, b.hi}); }
}  // namespace

float ProdTex::getTexFloat(TeskContext& rc) { return a(rc) * b(rc); }
Interval ProdTex::range() { return rangeA() * rangeB(); }
// Product rule: with a = 2 and b = 3 the result is three times a's bump plus twice b's.
Vector ProdTex::getTexBump(TeskContext& rc) { return inA.bump(rc) * b(rc) + inB.bump(rc) * a(rc); }

float RatioTex::getTexFloat(TeskContext& rc) { return guardedDivide(a(rc), b(rc)); }
Interval RatioTex::range() { return rangeA() / rangeB(); }
Vector RatioTex::getTexBump(TeskContext& rc) {
  const float bv = b(rc);
  if (!inB.tex || std::fabs(bv) < smallestDivisor) return noBump;
  // Quotient rule; the size test above keeps bv * bv from being a division by nearly nothing.
  return (inA.bump(rc) * bv - inB.bump(rc) * a(rc)) / (bv * bv);
}

float FloatAddTex::getTexFloat(TeskContext& rc) { return a(rc) + b(rc); }
Interval FloatAddTex::range() { return rangeA() + rangeB(); }
Vector FloatAddTex::getTexBump(TeskContext& rc) { return inA.bump(rc) + inB.bump(rc); }

float FloatSubTex::getTexFloat(TeskContext& rc) { return a(rc) - b(rc); }
Interval FloatSubTex::range() { return rangeA() - rangeB(); }
Vector FloatSubTex::getTexBump(TeskContext& rc) { return inA.bump(rc) - inB.bump(rc); }

float FloatPowTex::getTexFloat(TeskContext& rc) { return std::pow(a(rc), b(rc)); }
Interval FloatPowTex::range() {
  const Interval x = rangeA(), y = rangeB();
  // For a positive base the power is monotonic in each operand, so its extremes lie at the
  // corners: bases 1 to 2 and exponents 2 to 3 give 1, 1, 4 and 8, hence 1 to 8.
  return Interval::of({std::pow(x.lo, y.lo), std::pow(x.lo, y.hi), std::pow(x.hi, y.lo), std::pow(x.hi, y.hi)});
}
Vector FloatPowTex::getTexBump(TeskContext&) { return noBump; }

float FloatSinTex::getTexFloat(TeskContext& rc) { return std::sin(a(rc) * b(rc)); }
Interval FloatSinTex::range() { return wholeCircle(); }
Vector FloatSinTex::getTexBump(TeskContext& rc) {
  const float av = a(rc), bv = b(rc);
  // Chain rule: the product's bump times the cosine, which is the derivative of the sine.
  return (inA.bump(rc) * bv + inB.bump(rc) * av) * std::cos(av * bv);
}

float FloatCosTex::getTexFloat(TeskContext& rc) { return std::cos(a(rc) * b(rc)); }
Interval FloatCosTex::range() { return wholeCircle(); }
Vector FloatCosTex::getTexBump(TeskContext& rc) {
  const float av = a(rc), bv = b(rc);
  return (inA.bump(rc) * bv + inB.bump(rc) * av) * -std::sin(av * bv);
}

float FloatMinTex::getTexFloat(TeskContext& rc) {
  const float av = a(rc), bv = b(rc);
  // A tie takes b, and getTexBump uses the same test, so value and bump come from the same
  // operand.
  return av < bv ? av : bv;
}
// Encloses both operands: 0 to 1 and 2 to 3 give 0 to 3.
Interval FloatMinTex::range() { return hull(rangeA(), rangeB()); }
Vector FloatMinTex::getTexBump(TeskContext& rc) { return a(rc) < b(rc) ? inA.bump(rc) : inB.bump(rc); }

float FloatZazEvo::getTexFloat(TeskContext& rc) {
  const float av = a(rc), bv = b(rc);
  return av > bv ? av : bv;
}
Interval FloatZazEvo::range() { return hull(rangeA(), rangeB()); }
Vector FloatZazEvo::getTexBump(TeskContext& rc) { return a(rc) > b(rc) ? inA.bump(rc) : inB.bump(rc); }

void TexFloatOp::declareParams(ParamBlock<TexFloatOp> p) {
  using T = TexFloatOp;
  p.TextureFloat("float_a", "The first number").bind(&T::floatA);
  p.TextureFloat("float_b", "The second number").bind(&T::floatB);
  p.OutputTextureFloat("product", "float_a*float_b").bind(&T::product);
  p.OutputTextureFloat("ratio", "float_a/float_b").bind(&T::ratio);
  p.OutputTextureFloat("sum", "float_a+float_b").bind(&T::sum);
  p.OutputTextureFloat("difference", "float_a-float_b").bind(&T::difference);
  p.OutputTextureFloat("power", "The first number raised to the power of the second number").bind(&T::power);
  p.OutputTextureFloat("sin", "sin(float_a*float_b)").bind(&T::sine);
  p.OutputTextureFloat("cos", "cos(float_a*float_b)").bind(&T::cosine);
  p.OutputTextureFloat("min", "min(float_a, float_b)").bind(&T::minimum);
  p.OutputTextureFloat("max", "max(float_a, float_b)").bind(&T::maximum);
}

void TexFloatOp::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  // A new output has to be added to this list too, or it will not receive the frame's inputs.
  for (FloatOpOutput* out : std::initializer_list<FloatOpOutput*>{&product, &ratio, &sum, &difference, &power, &sine,
                                                                   &cosine, &minimum, &maximum}) {
    // An unconnected input is copied as null, which selects the stand-by value.
    out->inA.tex = floatA;
    out->inB.tex = floatB;
  }
}

}  // namespace TUtils::samplerinfo
