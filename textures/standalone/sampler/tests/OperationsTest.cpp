// The float, colour and vector operations and Float3ToAColor through the
// built library: every output's value, bounds and bump vector for the
// stand-by values and for test sources, the guarded divisions, the mode
// choice, and the real-time texts.
#include "textures/standalone/sampler/tests/SamplerRig.h"

#include "platform/core/ShaderSource.h"

#include <cmath>
#include <string>

using namespace textest;

namespace {

// A missing output is reported and answered with NaN, which equals nothing, so the caller's
// comparison fails too and the test runs on without a null call.
float floatOut(TextureRig::Texture& t, const char* name, TeskContext& rc) {
  auto* o = t.output<TextureFloatInterface>(name);
  EXPECT_NE(o, nullptr) << name;
  return o ? o->getTexFloat(rc) : NAN;
}

// An unconnected a counts as 0; an unconnected b counts as 0 for product, sum and difference and
// as 1 for the other six. So a = 3 alone gives product 3 * 0 = 0 but ratio 3 / 1 = 3 and min(3, 1)
// = 1. sin and cos take the product of both inputs: 3 and 2 give sin(6).
TEST(TexFloatOpTest, OutputsForStandByAndConnectedInputs) {
  struct Case {
    const char* label;
    bool connectA, connectB;
    float a, b;
    // product, ratio, sum, difference, power, sin, cos, min, max
    float expected[9];
  } cases[] = {
      {"nothing connected", false, false, 0, 0, {0, 0, 0, 0, 0, 0, 1, 0, 1}},
      {"float_a = 3 alone: b stands by as 0 or 1", true, false, 3, 0,
       {0, 3, 3, 3, 3, std::sin(3.0f), std::cos(3.0f), 1, 3}},
      {"a = 3, b = 2", true, true, 3, 2, {6, 1.5f, 5, 1, 9, std::sin(6.0f), std::cos(6.0f), 2, 3}},
      {"divisor 0: ratio 0", true, true, 3, 0, {0, 0, 3, 3, 1, 0, 1, 0, 3}},
      {"divisor -0: ratio 0", true, true, 3, -0.0f, {-0.0f, 0, 3, 3, 1, 0, 1, -0.0f, 3}},
      {"divisor 5e-7: ratio 0", true, true, 3, 5e-7f,
       {1.5e-6f, 0, 3, 3, std::pow(3.0f, 5e-7f), std::sin(1.5e-6f), std::cos(1.5e-6f), 5e-7f, 3}},
      {"a ties b: min and max give b", true, true, 2, 2, {4, 1, 4, 0, 4, std::sin(4.0f), std::cos(4.0f), 2, 2}},
  };
  const char* names[9] = {"product", "ratio", "sum", "difference", "power", "sin", "cos", "min", "max"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SamplerRig rig;
    Source a, b;
    a.set(c.a);
    b.set(c.b);
    Params params;
    if (c.connectA) params.push_back({"float_a", P(&a)});
    if (c.connectB) params.push_back({"float_b", P(&b)});
    TextureRig::Texture& op = rig.node("TexFloatOp", params);
    rig.begin();
    // EXPECT_FLOAT_EQ allows 4 units in the last place and takes -0 as equal to 0, so the -0
    // entries do not test the sign.
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(floatOut(op, names[i], rig.rc), c.expected[i]) << names[i];
    auto* self = static_cast<TextureFloatInterface*>(op.plugin->getInterface(EXT_TEXTURE_FLOAT));
    EXPECT_FLOAT_EQ(self->getTexFloat(rig.rc), c.expected[2]) << "the plug-in's own value is the sum";
  }
}

TEST(TexFloatOpTest, PowerSpecialCasesBoundsAndBumps) {
  SamplerRig rig;
  Source a, b;
  // A negative base with a fractional exponent has no real power, so NaN comes through; 0 to the
  // power -1 below is infinite. Neither is replaced by a guard value.
  a.set(-2.0f);
  b.set(0.5f);
  TextureRig::Texture& op = rig.node("TexFloatOp", {{"float_a", P(&a)}, {"float_b", P(&b)}});
  rig.begin();
  EXPECT_TRUE(std::isnan(floatOut(op, "power", rig.rc)));
  a.set(0.0f);
  b.set(-1.0f);
  EXPECT_TRUE(std::isinf(floatOut(op, "power", rig.rc)));

  // Bounds: corner ranges; a divisor range holding 0 gives +-1e18.
  a.valueLo = -1, a.valueHi = 2;
  b.valueLo = 0.5f, b.valueHi = 4;
  // Worked from a in -1..2 and b in 0.5..4: the product's corners -0.5, -4, 1 and 8 give -4..8,
  // the ratio runs from -1 / 0.5 to 2 / 0.5, and the difference from -1 - 4 to 2 - 0.5. min and
  // max both expect the span of the two ranges together, -1..4, and sin its full range.
  struct Case {
    const char* name;
    float lo, hi;
  } bounded[] = {{"product", -4, 8}, {"ratio", -2, 4}, {"sum", -0.5f, 6}, {"difference", -5, 1.5f},
                 {"sin", -1, 1},     {"min", -1, 4},   {"max", -1, 4}};
  for (const Case& c : bounded) {
    SCOPED_TRACE(c.name);
    float lo, hi;
    op.output<TextureFloatInterface>(c.name)->getTexFloatBounds(lo, hi);
    EXPECT_FLOAT_EQ(lo, c.lo);
    EXPECT_FLOAT_EQ(hi, c.hi);
  }
  b.valueLo = 0, b.valueHi = 4;
  float lo, hi;
  op.output<TextureFloatInterface>("ratio")->getTexFloatBounds(lo, hi);
  EXPECT_EQ(lo, -1e18f);
  EXPECT_EQ(hi, 1e18f);

  // Bumps: product and ratio rules; a zero ratio bump for a vanishing divisor.
  a.set(3.0f);
  // At a = 3 and b = 2 the product's bump is a' * b + b' * a = (2, 3, 0) and the ratio's is (a' *
  // b - b' * a) / (b * b) = (2, -3, 0) / 4. min passes on the bump of b, the smaller input.
  b.set(2.0f);
  a.bump = Vector(1, 0, 0);
  b.bump = Vector(0, 1, 0);
  expectVector(op.output<TextureFloatInterface>("product")->getTexBump(rig.rc), Vector(2, 3, 0));
  expectVector(op.output<TextureFloatInterface>("ratio")->getTexBump(rig.rc), Vector(0.5f, -0.75f, 0));
  expectVector(op.output<TextureFloatInterface>("min")->getTexBump(rig.rc), Vector(0, 1, 0));
  b.set(5e-7f);
  expectVector(op.output<TextureFloatInterface>("ratio")->getTexBump(rig.rc), Vector(0, 0, 0));
}

// color_b and mult_b stay unconnected. The second colour counts as black with alpha 0, so product
// and division expect 0, while power expects the scaled first colour as it is. The multiplier
// scales the colour but not the alpha of result_a, sum, difference and power, which stays at 1;
// maximum and the alpha output expect 1 * 2 = 2.
TEST(TexAColorOpTest, ScaledFirstColourAcrossTheOutputs) {
  SamplerRig rig;
  Source a, m;
  a.set(AColor(0.2f, 0.4f, 0.6f, 1));
  m.set(2.0f);
  TextureRig::Texture& op = rig.node("TexAColorOp", {{"color_a", P(&a)}, {"mult_a", P(&m)}});
  rig.begin();
  struct ColorCase {
    const char* name;
    AColor expected;
  } colours[] = {{"result_a", AColor(0.4f, 0.8f, 1.2f, 1)},   {"result_b", AColor(0, 0, 0, 0)},
                 {"sum", AColor(0.4f, 0.8f, 1.2f, 1)},        {"difference", AColor(0.4f, 0.8f, 1.2f, 1)},
                 {"product", AColor(0, 0, 0, 0)},             {"maximum", AColor(0.4f, 0.8f, 1.2f, 2)},
                 {"minimum", AColor(0, 0, 0, 0)},             {"power", AColor(0.4f, 0.8f, 1.2f, 1)},
                 {"division", AColor(0, 0, 0, 0)}};
  for (const ColorCase& c : colours) {
    SCOPED_TRACE(c.name);
    expectColor(op.output<TextureInterface>(c.name)->getTexColor(rig.rc), c.expected);
  }
  // intensity is the mean of the scaled channels: (0.4 + 0.8 + 1.2) / 3 = 0.8.
  struct FloatCase {
    const char* name;
    float expected;
  } floats[] = {{"red", 0.4f}, {"green", 0.8f}, {"blue", 1.2f}, {"alpha", 2}, {"intensity", 0.8f}};
  for (const FloatCase& c : floats) EXPECT_FLOAT_EQ(floatOut(op, c.name, rig.rc), c.expected) << c.name;
}

TEST(TexAColorOpTest, ModesResultAlphaDivisionAndBounds) {
  SamplerRig rig;
  Source a, b, alpha;
  a.set(AColor(0.2f, 0.8f, 0.6f, 0.5f));
  // The second colour's channels pick the division's cases: 0.2 / 0.4 = 0.5, while the divisors 0
  // and 5e-7 both give 0.
  b.set(AColor(0.4f, 0.0f, 5e-7f, 1));
  alpha.set(-0.25f);
  TextureRig::Texture& op = rig.node("TexAColorOp", {{"color_a", P(&a)}, {"color_b", P(&b)}});
  auto* self = static_cast<TextureInterface*>(op.plugin->getInterface(EXT_TEXTURE));
  rig.begin();
  // Mode 4 keeps the sign of 0.2 - 0.4 where mode 9 takes its absolute value; both expect alpha
  // 0.5, the first colour's. Modes 12 and -1 expect the same as mode 0.
  struct ModeCase {
    int mode;
    AColor expected;
  } modes[] = {{0, AColor(0.2f, 0.8f, 0.6f, 0.5f)},   {1, AColor(0.4f, 0, 5e-7f, 1)},
               {4, AColor(-0.2f, 0.8f, 0.6f, 0.5f)},  {9, AColor(0.2f, 0.8f, 0.6f, 0.5f)},
               {6, AColor(0.5f, 0, 0, 0.5f)},         {12, AColor(0.2f, 0.8f, 0.6f, 0.5f)},
               {-1, AColor(0.2f, 0.8f, 0.6f, 0.5f)}};
  for (const ModeCase& c : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    op.set("mode", I(c.mode));
    rig.frame();
    // The tolerance of 1e-6 covers the 5e-7 that the differences take from blue, where 0.6 is
    // expected.
    expectColor(self->getTexColor(rig.rc), c.expected, 1e-6f);
  }
  // The mode is still -1 here: a named output gives its own operation whatever the mode.
  expectColor(op.output<TextureInterface>("minimum")->getTexColor(rig.rc), AColor(0.2f, 0, 5e-7f, 0.5f));
  expectColor(op.output<TextureInterface>("maximum")->getTexColor(rig.rc), AColor(0.4f, 0.8f, 0.6f, 1));

  // Mode 9 bounds fold the difference's at 0.
  a.lo = AColor(0, 0, 0, 0), a.hi = AColor(1, 1, 1, 1);
  // Red of the difference runs from 0 - 3 to 1 - 0.5; its absolute value runs from 0, since the
  // range crosses 0, to 3, the larger end. Green goes the same way from -0.5..1 to 0..1.
  b.lo = AColor(0.5f, 0, 0, 0), b.hi = AColor(3, 0.5f, 0, 1);
  op.set("mode", I(9));
  rig.frame();
  AColor lo, hi;
  self->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0));
  expectColor(hi, AColor(3, 1, 1, 1));
  op.output<TextureInterface>("difference")->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(-3, -0.5f, 0, 0));
  // A divisor range holding 0 bounds the division by +-1e18.
  op.output<TextureInterface>("division")->getTexColorBounds(lo, hi);
  // Green is checked because color_b's green range 0..0.5 starts at 0; its red range 0.5..3 does
  // not hold 0.
  EXPECT_EQ(lo.color.g, -1e18f);
  EXPECT_EQ(hi.color.g, 1e18f);

  // result_alpha replaces every colour output's alpha (the absolute value for mode 9), not the alpha output.
  op.set("result_alpha", P(&alpha));
  rig.frame();
  // Mode 9 is still set, so the plug-in's own alpha is |-0.25|, while sum and product keep the
  // sign.
  EXPECT_FLOAT_EQ(self->getTexColor(rig.rc).alpha, 0.25f);
  EXPECT_FLOAT_EQ(op.output<TextureInterface>("sum")->getTexColor(rig.rc).alpha, -0.25f);
  EXPECT_FLOAT_EQ(op.output<TextureInterface>("product")->getTexColor(rig.rc).alpha, -0.25f);
  EXPECT_FLOAT_EQ(floatOut(op, "alpha", rig.rc), 0.5f);
}

// Joins the answer and the text, so one comparison checks both; -1 stands for a writer that was
// not found, and "0:" is answer 0 with no text.
std::string rtText(RTTexInterface* rt, const char* output, const char* target) {
  ShaderSource s;
  const int r = rt ? rt->writeRTSource(output, "v", target, s, nullptr) : -1;
  return std::to_string(r) + ":" + s.getText();
}

TEST(TexAColorOpTest, RealTimeTexts) {
  SamplerRig rig;
  Source a;
  TextureRig::Texture& op = rig.node("TexAColorOp", {{"color_a", P(&a)}, {"mode", I(3)}});
  rig.begin();
  auto* rt = static_cast<RTTexInterface*>(op.plugin->getInterface(EXT_RTTEX));
  auto rtOf = [&](const char* output) {
    return static_cast<RTTexInterface*>(op.output<PluginInterface>(output)->getPlugin()->getInterface(EXT_RTTEX));
  };
  const std::string sections = "subtex\ncolor 1.0 1.0 1.0\nsubtex\ncolor 0.0 0.0 0.0\nsubtex\ncolor 1.0 1.0 1.0\nsubtex\n";
  // The difference writes mode 4 although the plug-in is set to mode 3: an output's text follows
  // its own operation.
  struct Case {
    const char* label;
    RTTexInterface* writer;
    const char* output;
    const char* target;
    std::string expected;
  } cases[] = {
      {"plug-in: parameter list whatever the output", rt, "bumpVector", "ParamList", "1:color_a\nmult_a\n"},
      {"plug-in: another output", rt, "bumpVector", "MaterialDescriptor", "0:"},
      {"plug-in: another target", rt, "color", "OCL", "0:"},
      {"plug-in: colour; color_a writes nothing of its own", rt, "color", "MaterialDescriptor",
       "0:" + sections + "bitmap -995\ntexacolorop_mode 3\n"},
      {"difference, any output", rtOf("difference"), "x", "MaterialDescriptor",
       "0:" + sections + "bitmap -995\ntexacolorop_mode 4\n"},
      {"red: colour written, multiplier stands in", rtOf("red"), "x", "MaterialDescriptor",
       "0:subtex\ncolor 1.0 1.0 1.0\nsubtex\nbitmap -992\n"},
      {"alpha", rtOf("alpha"), "x", "OCL", "0:"},
      {"intensity, output float", rtOf("intensity"), "float", "MaterialDescriptor",
       "0:subtex\ncolor 1.0 1.0 1.0\nsubtex\nbitmap -994\n"},
      {"intensity, another output", rtOf("intensity"), "color", "MaterialDescriptor", "0:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(rtText(c.writer, c.output, c.target), c.expected);
  }
  // Unconnected colour: red writes the black stand-in and answers 1.
  SamplerRig bare;
  TextureRig::Texture& lone = bare.node("TexAColorOp");
  bare.begin();
  auto* red = static_cast<RTTexInterface*>(
      lone.output<PluginInterface>("red")->getPlugin()->getInterface(EXT_RTTEX));
  // The first section holds black here, where the connected colour above left it empty and the
  // answer was 0.
  EXPECT_EQ(rtText(red, "x", "MaterialDescriptor"),
            "1:color 0.0 0.0 0.0\nsubtex\ncolor 1.0 1.0 1.0\nsubtex\nbitmap -992\n");
}

TEST(TexVectorOpTest, OutputsAndBounds) {
  struct Case {
    const char* label;
    Params params;
    Vector cross, sum, difference, resultA, resultB;
    float dot, y;
  };
  SamplerRig rig;
  Source a, b, ma, mb;
  a.set(Vector(1, 0, 0));
  b.set(Vector(0, 1, 0));
  ma.set(2.0f);
  mb.set(3.0f);
  Source lone;
  lone.set(Vector(1, 2, 3));
  const Case cases[] = {
      {"nothing connected", {}, Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), 0,
       0},
      {"vector_a (1, 2, 3) alone", {{"vector_a", P(&lone)}}, Vector(0, 0, 0), Vector(1, 2, 3), Vector(1, 2, 3),
       Vector(1, 2, 3), Vector(0, 0, 0), 0, 2},
      {"x by 2 and y by 3",
       {{"vector_a", P(&a)}, {"vector_b", P(&b)}, {"mult_a", P(&ma)}, {"mult_b", P(&mb)}},
       Vector(0, 0, 6), Vector(2, 3, 0), Vector(2, -3, 0), Vector(2, 0, 0), Vector(0, 3, 0), 0, 0},
  };
  // In the last case the scaled vectors are (2, 0, 0) and (0, 3, 0): the cross product is 2 * 3 =
  // 6 along z and, as they are perpendicular, the dot product is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SamplerRig r;
    TextureRig::Texture& op = r.node("TexVectorOp", c.params);
    r.begin();
    auto vec = [&](const char* name) { return op.output<TextureVectorInterface>(name)->getTexVector(r.rc); };
    expectVector(vec("cross_product"), c.cross);
    expectVector(vec("sum"), c.sum);
    expectVector(vec("difference"), c.difference);
    expectVector(vec("result_a"), c.resultA);
    expectVector(vec("result_b"), c.resultB);
    EXPECT_FLOAT_EQ(floatOut(op, "dot_product", r.rc), c.dot);
    EXPECT_FLOAT_EQ(floatOut(op, "y", r.rc), c.y);
    auto* self = static_cast<TextureVectorInterface*>(op.plugin->getInterface(EXT_TEXTURE_VECTOR));
    expectVector(self->getTexVector(r.rc), c.sum);
  }
  // The bounds of y: vector_a within (0, -1, 0)..(5, 1, 0), mult_a unconnected.
  Source boxed;
  boxed.vectorLo = Vector(0, -1, 0);
  boxed.vectorHi = Vector(5, 1, 0);
  TextureRig::Texture& op = rig.node("TexVectorOp", {{"vector_a", P(&boxed)}});
  rig.begin();
  float lo, hi;
  op.output<TextureFloatInterface>("y")->getTexFloatBounds(lo, hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 1);
}

TEST(Float3ToAColorTest, ValuesBoundsBumpAndRealTime) {
  SamplerRig rig;
  Source high, al;
  high.set(1.5f);
  high.bump = Vector(3, 0, 0);
  al.set(0.25f);
  // Unconnected inputs count as 1, so inverting gives 1 - 1 = 0 for the colour; alpha is not
  // inverted.
  TextureRig::Texture& plain = rig.node("Float3ToAColor");
  TextureRig::Texture& inv = rig.node("Float3ToAColor", {{"invert", B(true)}});
  TextureRig::Texture& mixed = rig.node("Float3ToAColor", {{"float2", P(&high)}, {"alpha", P(&al)}, {"invert", B(true)}});
  rig.begin();
  expectColor(plain.color()->getTexColor(rig.rc), AColor(1, 1, 1, 1));
  expectColor(inv.color()->getTexColor(rig.rc), AColor(0, 0, 0, 1));
  expectColor(mixed.color()->getTexColor(rig.rc), AColor(0, 0, 0, 0.25f));
  AColor lo, hi;
  mixed.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, -0.5f, 0, 1));
  expectColor(hi, AColor(0, -0.5f, 0, 1));
  // The mean of the three inputs' bumps, (3, 0, 0) / 3, with the sign turned by invert.
  expectVector(mixed.color()->getTexBump(rig.rc), Vector(-1, 0, 0));

  auto rtOf = [](TextureRig::Texture& t) {
    return static_cast<RTTexInterface*>(t.output<PluginInterface>("color")->getPlugin()->getInterface(EXT_RTTEX));
  };
  const std::string four = "color 1 1 1 1\nsubtex\ncolor 1 1 1 1\nsubtex\ncolor 1 1 1 1\nsubtex\ncolor 1 1 1 1\nsubtex\n";
  const std::string zeros = " 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                            "0.000000\ncompatibility_with 1\n";
  EXPECT_EQ(rtText(rtOf(plain), "any", "MaterialDescriptor"),
            "1:" + four + "bitmap -975\nuvw_transform 0.000000" + zeros);
  // The text differs from the plain one only in the first number, 1 for invert.
  EXPECT_EQ(rtText(rtOf(inv), "any", "MaterialDescriptor"), "1:" + four + "bitmap -975\nuvw_transform 1.000000" + zeros);
  EXPECT_EQ(rtText(rtOf(inv), "any", "OCL"), "0:");
}

}  // namespace
