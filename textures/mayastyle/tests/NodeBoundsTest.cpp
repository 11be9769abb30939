// The utility nodes loaded from the library and fed by sources of the
// test's own: the bounds each family's edge cases give; a 10^4-point sweep
// of every bounds operation's input ranges, every value inside the bounds;
// RGB -> HSV -> RGB on every sector boundary and inside each sector,
// against colours written here; the inputs that only an object of the
// test can give (a generator without coordinates, null list elements, a
// generator in a colour list, NaN everywhere) and the multiply-divide's
// frame copy.
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include "platform/core/TeskParameterListDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace textest;

namespace {

// The edge cases expect this size, with either sign, where a node gives no bound: the distance,
// the point-matrix product, the generator's coordinates and a division whose divisor range holds
// 0.
const float big = 1e18f;

// The two colours are corners, read channel by channel, alpha included. Code that draws from a
// range needs lo at or below hi in every channel.
struct Range {
  AColor lo, hi;
};
// With both corners equal a node can work out its exact answer. The edge cases use this for the
// HSV conversions, whose bounds are then one converted colour.
Range constant(const AColor& c) { return {c, c}; }
Range span(float lo, float hi) { return {AColor(lo, lo, lo, lo), AColor(hi, hi, hi, hi)}; }

// One input of a node: its parameter and the range of each source it is
// given (several: a list).
struct Input {
  const char* param;
  std::vector<Range> ranges;
  // When false, only the source of the first range is handed to the parameter, so ranges must hold
  // at least one entry. When true, the sources go in as one list value, in the order of the
  // ranges.
  bool list = false;
};

// What a node answers, as four numbers (a float texture's in the first).
struct Answer {
  // One of the two pointers must be set before at or bounds is called, as neither method checks
  // for both being null. If both are set, the colour wins.
  TextureInterface* color = nullptr;
  TextureFloatInterface* scalar = nullptr;
  AColor at(TeskContext& rc) const {
    if (color) return color->getTexColor(rc);
    return AColor(scalar->getTexFloat(rc), 0, 0, 0);
  }
  // A float texture writes just the red channel, so the other channels are zeroed first. That is
  // why expected bounds of float nodes are written as C4(x, 0, 0, 0), with alpha 0 and not the
  // default 1.
  void bounds(AColor& lo, AColor& hi) const {
    if (color) return color->getTexColorBounds(lo, hi);
    lo = hi = AColor(0, 0, 0, 0);
    scalar->getTexFloatBounds(lo.color.r, hi.color.r);
  }
};

// With an output name the part comes from the plug-in's output parameter; with null the plug-in
// itself is asked for its colour and float interfaces, and one it lacks leaves that pointer null.
Answer answerOf(const TextureRig::Texture& t, const char* output) {
  Answer a;
  PluginInterface* part = output ? t.tesk()->paramList->getOutputParamCache(output) : nullptr;
  if (output) {
    // The cached part is known only as a PluginInterface, so its identifier has to be compared
    // before the static_cast. A part of another kind leaves both pointers null.
    if (part && part->getId() == EXT_TEXTURE) a.color = static_cast<TextureInterface*>(part);
    if (part && part->getId() == EXT_TEXTURE_FLOAT) a.scalar = static_cast<TextureFloatInterface*>(part);
  } else {
    a.color = static_cast<TextureInterface*>(t.plugin->getInterface(EXT_TEXTURE));
    a.scalar = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
  }
  return a;
}

// A node of `type` with plain values and inputs of the given ranges; the
// sources stay in `sources`.
struct Wired {
  NodeRig rig;
  // The node's parameters and ranged hold pointers to these elements. Adding at the end of a deque
  // leaves references to the earlier elements valid, whereas a growing vector would move them and
  // leave the pointers dangling.
  std::deque<Source> sources;
  // Each source is kept with the range it was made from, so that draw can pick new values without
  // going back to the inputs.
  std::vector<std::pair<Source*, Range>> ranged;
  Answer answer;

  // The steps depend on each other: the sources must exist before their addresses go into the
  // parameters, the node needs the finished parameters, and the answer is looked up only after the
  // rig has begun. The plain values come first in the parameter list, the sources after them.
  Wired(const char* type, const Params& plain, const std::vector<Input>& inputs, const char* output = nullptr) {
    Params params = plain;
    for (const Input& in : inputs) {
      std::vector<TeskParamValue> items;
      for (const Range& r : in.ranges) {
        sources.emplace_back();
        Source& s = sources.back();
        // A source offers the same numbers as a colour, a float and a vector, so one Range serves
        // whichever kind the parameter asks for. All three start at the low corner.
        s.lo = r.lo, s.hi = r.hi, s.color = r.lo;
        // The red channel doubles as the float. A float input given the range C4(-1, 0, 0.5) to
        // C4(2, 1, 3) therefore runs from -1 to 2, and its other channels play no part.
        s.valueLo = r.lo.color.r, s.valueHi = r.hi.color.r, s.value = r.lo.color.r;
        s.vectorLo = Vector(r.lo.color.r, r.lo.color.g, r.lo.color.b);
        s.vectorHi = Vector(r.hi.color.r, r.hi.color.g, r.hi.color.b);
        s.vector = s.vectorLo;
        ranged.push_back({&s, r});
        items.push_back(P(&s));
      }
      // A list parameter gets a list value even when there is one source, while a single input
      // gets the bare source.
      params.push_back({in.param, in.list ? TeskParamValue::ofList(items) : items.front()});
    }
    TextureRig::Texture& t = rig.node(type, params);
    rig.begin();
    answer = answerOf(t, output);
  }
  // Every source at a random point of its range.
  void draw(std::mt19937& random) {
    // The distribution is built anew for each number and keeps no state, so all the randomness
    // comes from the generator passed in. Equal ends, as in an alpha fixed at 1, are allowed and
    // give that value back.
    auto in = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (auto& [s, r] : ranged) {
      // The channels are drawn independently, so points lie in the whole box between the corners
      // and not just on its diagonal. C++ leaves the order of evaluating these arguments open, so
      // with the same seed another compiler may give the numbers to other channels.
      s->color = AColor(in(r.lo.color.r, r.hi.color.r), in(r.lo.color.g, r.hi.color.g), in(r.lo.color.b, r.hi.color.b),
                        in(r.lo.alpha, r.hi.alpha));
      // The float and the vector are copied from the colour just drawn, so the three views of a
      // source agree at every point.
      s->value = s->color.color.r;
      s->vector = Vector(s->color.color.r, s->color.color.g, s->color.color.b);
    }
  }
};

// The low and the high colour are compared separately, so a failure shows which end is off. Float
// nodes are compared in all four channels as well, against the zeros that Answer fills in.
void expectBounds(Wired& w, const AColor& lo, const AColor& hi, float tol = 1e-6f) {
  AColor l, h;
  w.answer.bounds(l, h);
  expectColor(l, lo, tol);
  expectColor(h, hi, tol);
}

// The alpha defaults to 1, the alpha that many of the colour nodes here answer with; expectations
// for float nodes have to pass 0.
AColor C4(float r, float g, float b, float a = 1) { return AColor(r, g, b, a); }

TEST(NodeBounds, EdgeCasesOfEachFamily) {
  // Without the library no node can be created, so the test stops here, and the message of the
  // dynamic loader says why loading failed.
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  struct Case {
    const char* label;
    const char* type;
    Params plain;
    std::vector<Input> inputs;
    AColor lo, hi;
    // Null asks the plug-in itself; a name asks the output parameter of that name, needed where a
    // class has several outputs, such as output1D, output2D and output3D.
    const char* output = nullptr;
  };
  // The three channels cover different signs. Multiplying red [-1, 2] by [3, 4] gives the end
  // products -3, -4, 6 and 8, hence [-4, 8]; green [0.5, 1] by [2, 4] gives [1, 4]; blue is 0
  // throughout.
  const Range a3 = {C4(-1, 0.5f, 0), C4(2, 1, 0)}, b3 = {C4(3, 2, 0.5f), C4(4, 4, 2)};
  // Some expected bounds, worked out: a factor of -2 turns [1, 3] round into [-6, -2]; gamma 2
  // takes 0.25 to its square root 0.5; subtracting [0, 1] from [0, 1] gives 0 - 1 and 1 - 0;
  // averaging [0, 1] and [2, 4] gives 1 and 2.5. The condition joins [0.5, 0.75] with the white of
  // the unconnected false colour, hence [0.5, 1]. Normalised vector results are bounded by -1 and
  // 1 even for a constant input.
  const Case cases[] = {
      {"luminance of [0, 1]", "TexLuminance", {}, {{"input", {span(0, 1)}}}, C4(0, 0, 0, 0), C4(1, 0, 0, 0)},
      {"luminance without input", "TexLuminance", {}, {}, C4(0, 0, 0, 0), C4(0, 0, 0, 0)},
      {"colour and alpha, neither", "TexColorAndAlpha", {}, {}, C4(0, 0, 0, 1), C4(0, 0, 0, 1)},
      {"colour and alpha: the alpha's bounds", "TexColorAndAlpha", {},
       {{"color_input", {{C4(0.1f, 0.2f, 0.3f, 5), C4(0.4f, 0.5f, 0.6f, 6)}}}, {"alpha_input", {span(0.25f, 0.5f)}}},
       C4(0.1f, 0.2f, 0.3f, 0.25f), C4(0.4f, 0.5f, 0.6f, 0.5f)},
      {"conversion by -2 of [1, 3]", "TexMayaConversion", {{"conversion_factor", F(-2)}}, {{"input", {span(1, 3)}}},
       C4(-6, 0, 0, 0), C4(-2, 0, 0, 0)},
      {"multiply [-1, 2] by [3, 4]", "MayaMultiplyDivide", {}, {{"color1", {a3}}, {"color2", {b3}}}, C4(-4, 1, 0, 1),
       C4(8, 4, 0, 1)},
      {"multiply-divide unconnected: white", "MayaMultiplyDivide", {{"operation", I(2)}}, {}, C4(1, 1, 1, 1),
       C4(1, 1, 1, 1)},
      {"operation 7: the first colour's bounds", "MayaMultiplyDivide", {{"operation", I(7)}},
       {{"color1", {a3}}, {"color2", {b3}}}, C4(-1, 0.5f, 0, 1), C4(2, 1, 0, 1)},
      {"divide [-1, 2] by [3, 4]; by a range through 0", "MayaMultiplyDivide", {{"operation", I(2)}},
       {{"color1", {a3}}, {"color2", {{C4(3, -1, 0.5f), C4(4, 1, 2)}}}}, C4(-1.0f / 3, -big, 0, 1),
       C4(2.0f / 3, big, 0, 1)},
      {"the output's bounds are the plug-in's", "MayaMultiplyDivide", {}, {{"color1", {a3}}, {"color2", {b3}}},
       C4(-4, 1, 0, 1), C4(8, 4, 0, 1), "color"},
      {"gamma 2 of [0.25, 1]", "MayaGamma", {}, {{"input", {span(0.25f, 1)}}, {"gamma", {constant(C4(2, 2, 2))}}},
       C4(0.5f, 0.5f, 0.5f, 1), C4(1, 1, 1, 1)},
      {"hsv of a constant: converted", "TexRGBToHSV", {}, {{"inRgb", {constant(C4(1, 0, 0.5f, 0.5f))}}},
       C4(330, 1, 1, 0.5f), C4(330, 1, 1, 0.5f)},
      {"rgb of a constant: converted", "TexHSVToRGB", {}, {{"inHsv", {constant(C4(120, 1, 1))}}}, C4(0, 1, 0, 1),
       C4(0, 1, 0, 1)},
      {"set range with nothing connected", "TexSetRange", {}, {}, C4(0, 0, 0, 1), C4(0, 0, 0, 1)},
      {"set range of constants", "TexSetRange", {},
       {{"value", {constant(C4(0.5f, 0.5f, 0.5f))}},
        {"oldMax", {constant(C4(1, 1, 1))}},
        {"newMax", {constant(C4(10, 10, 10))}}},
       C4(5, 5, 5, 1), C4(5, 5, 5, 1)},
      {"dot of points", "TexVectorProduct", {},
       {{"input1", {constant(C4(1, 2, 3))}}, {"input2", {constant(C4(4, 5, 6))}}}, C4(32, 32, 32, 1),
       C4(32, 32, 32, 1)},
      {"cross of points", "TexVectorProduct", {{"operation", I(2)}},
       {{"input1", {constant(C4(1, 0, 0))}}, {"input2", {constant(C4(0, 1, 0))}}}, C4(0, 0, 1, 1), C4(0, 0, 1, 1)},
      {"no operation, normalised", "TexVectorProduct", {{"operation", I(0)}, {"normalize", B(true)}},
       {{"input1", {constant(C4(0, 3, 4))}}}, C4(-1, -1, -1, 1), C4(1, 1, 1, 1)},
      {"operation 7", "TexVectorProduct", {{"operation", I(7)}}, {}, C4(1, 0, 0, 1), C4(1, 0, 0, 1)},
      {"operation 7, normalised", "TexVectorProduct", {{"operation", I(7)}, {"normalize", B(true)}}, {},
       C4(-1, -1, -1, 1), C4(1, 1, 1, 1)},
      {"point-matrix product: no bound", "TexVectorProduct", {{"operation", I(4)}, {"normalize", B(true)}}, {},
       C4(-big, -big, -big, 1), C4(big, big, big, 1)},
      {"vector to colour", "TexVectorToColor", {}, {{"input", {{C4(1, 2, 3), C4(4, 5, 6)}}}}, C4(1, 2, 3, 1),
       C4(4, 5, 6, 1)},
      {"distance: no bound", "TexDistanceBetween", {}, {}, C4(-big, 0, 0, 0), C4(big, 0, 0, 0)},
      {"subtract (0, 1) from (0, 1)", "TexPlusMinusAverage", {{"operation", I(2)}},
       {{"input1D", {span(0, 1), span(0, 1)}, true}}, C4(-1, 0, 0, 0), C4(1, 0, 0, 0), "output1D"},
      {"average of colour bounds", "TexPlusMinusAverage", {{"operation", I(3)}},
       {{"input3D", {span(0, 1), span(2, 4)}, true}}, C4(1, 1, 1, 1), C4(2.5f, 2.5f, 2.5f, 2.5f), "output3D"},
      {"empty list", "TexPlusMinusAverage", {}, {}, C4(0, 0, 0, 0), C4(0, 0, 0, 0), "output2D"},
      {"condition: both colours' bounds", "TexCondition2", {},
       {{"color_if_true", {span(0.5f, 0.75f)}}, {"first_term", {span(-5, 5)}}}, C4(0.5f, 0.5f, 0.5f, 0.5f),
       C4(1, 1, 1, 1)},
      {"float to texture with nothing bound", "FloatToTex", {}, {}, C4(0, 0, 0, 0), C4(0, 0, 0, 0)},
      {"uvw to texture: no bound", "TexUVWGenToTexture", {}, {}, C4(-big, -big, -big, -big), C4(big, big, big, big)},
  };
  // Each case gets a rig and sources of its own, so no state passes between cases, and the label
  // in the trace tells which row failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Wired w(c.type, c.plain, c.inputs, c.output);
    expectBounds(w, c.lo, c.hi);
  }
}

// Every value of 10^4 draws of the inputs lies within the node's bounds
// (NaN values, a negative base's fractional powers, bound nothing).
TEST(NodeBounds, ContainEverySweptValue) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  // There are no expected bounds here: the node's own bounds are held against the node's own
  // values, so a row needs just the inputs.
  struct Case {
    const char* label;
    const char* type;
    Params plain;
    std::vector<Input> inputs;
    const char* output = nullptr;
  };
  // In wide the red crosses 0, the green starts at 0 and the blue stays above it, so one range
  // puts three sign situations side by side. In positive each channel keeps clear of 0, which
  // makes it usable as a divisor or a gamma.
  const Range wide = {C4(-1, 0, 0.5f, 0), C4(2, 1, 3, 1)}, positive = {C4(0.5f, 1, 0.1f), C4(2, 3, 0.2f)};
  // This goes past the usual limits on purpose of coverage: hues below 0 and above 360, saturation
  // up to 1.5 and value up to 2, so out-of-range input must stay within the bounds too.
  const Range hsvRange = {C4(-90, 0, 0), C4(400, 1.5f, 2)};
  // The rows differ mainly in where a divisor or exponent changes its nature. For set range, the
  // old interval's length runs over [0.6, 1] in the plain row, over [-4, -2] with swapped bounds,
  // and over [-0.5, 2], through 0, with overlapping ones. The gamma of [-1, 2] likewise passes
  // from negative to positive values.
  const Case cases[] = {
      {"luminance", "TexLuminance", {}, {{"input", {wide}}}},
      {"conversion by -2", "TexMayaConversion", {{"conversion_factor", F(-2)}}, {{"input", {wide}}}},
      {"colour and alpha", "TexColorAndAlpha", {}, {{"color_input", {wide}}, {"alpha_input", {wide}}}},
      {"multiply", "MayaMultiplyDivide", {}, {{"color1", {wide}}, {"color2", {wide}}}},
      {"divide by a positive range", "MayaMultiplyDivide", {{"operation", I(2)}},
       {{"color1", {wide}}, {"color2", {positive}}}},
      {"divide by a range from 0", "MayaMultiplyDivide", {{"operation", I(2)}},
       {{"color1", {wide}}, {"color2", {span(0, 1)}}}},
      {"divide by a range through 0", "MayaMultiplyDivide", {{"operation", I(2)}},
       {{"color1", {wide}}, {"color2", {wide}}}},
      {"power", "MayaMultiplyDivide", {{"operation", I(3)}}, {{"color1", {span(0, 3)}}, {"color2", {span(-2, 2)}}}},
      {"power of a negative base", "MayaMultiplyDivide", {{"operation", I(3)}},
       {{"color1", {wide}}, {"color2", {wide}}}},
      {"first colour", "MayaMultiplyDivide", {{"operation", I(9)}}, {{"color1", {wide}}}, "color"},
      {"gamma", "MayaGamma", {}, {{"input", {span(0, 3)}}, {"gamma", {positive}}}},
      {"gamma through the cut", "MayaGamma", {}, {{"input", {span(0, 3)}}, {"gamma", {span(-1, 2)}}}},
      {"gamma of a negative base", "MayaGamma", {}, {{"input", {wide}}, {"gamma", {positive}}}},
      {"rgb to hsv", "TexRGBToHSV", {}, {{"inRgb", {span(0, 1)}}}},
      {"rgb to hsv with negatives", "TexRGBToHSV", {}, {{"inRgb", {wide}}}},
      {"hsv to rgb", "TexHSVToRGB", {}, {{"inHsv", {hsvRange}}}},
      {"hsv to rgb, negative saturation", "TexHSVToRGB", {}, {{"inHsv", {{C4(0, -1, 0.5f), C4(200, 1, 1)}}}}},
      {"set range", "TexSetRange", {},
       {{"value", {wide}},
        {"oldMin", {span(0, 0.2f)}},
        {"oldMax", {span(0.8f, 1)}},
        {"newMin", {span(-1, 1)}},
        {"newMax", {span(5, 10)}}}},
      {"set range, old bounds swapped", "TexSetRange", {},
       {{"value", {wide}}, {"oldMin", {span(2, 3)}}, {"oldMax", {span(-1, 0)}}, {"newMax", {wide}}}},
      {"set range, overlapping old bounds", "TexSetRange", {},
       {{"value", {wide}}, {"oldMin", {span(0, 1)}}, {"oldMax", {span(0.5f, 2)}}, {"newMax", {wide}}}},
      {"no operation", "TexVectorProduct", {{"operation", I(0)}}, {{"input1", {wide}}}},
      {"dot", "TexVectorProduct", {}, {{"input1", {wide}}, {"input2", {wide}}}},
      {"dot, normalised", "TexVectorProduct", {{"normalize", B(true)}}, {{"input1", {wide}}, {"input2", {wide}}}},
      {"cross", "TexVectorProduct", {{"operation", I(2)}}, {{"input1", {wide}}, {"input2", {positive}}}},
      {"cross, normalised", "TexVectorProduct", {{"operation", I(2)}, {"normalize", B(true)}},
       {{"input1", {wide}}, {"input2", {positive}}}},
      {"vector to colour", "TexVectorToColor", {}, {{"input", {wide}}}},
      {"distance", "TexDistanceBetween", {}, {{"point1", {wide}}, {"point2", {positive}}}},
      {"first of a float list", "TexPlusMinusAverage", {{"operation", I(0)}}, {{"input1D", {wide, positive}, true}},
       "output1D"},
      {"sum of a float list", "TexPlusMinusAverage", {}, {{"input1D", {wide, positive, wide}, true}}, "output1D"},
      {"subtract in a colour list", "TexPlusMinusAverage", {{"operation", I(2)}},
       {{"input2D", {wide, positive, wide}, true}}, "output2D"},
      {"average of a colour list", "TexPlusMinusAverage", {{"operation", I(3)}},
       {{"input3D", {wide, positive}, true}}, "output3D"},
      {"condition", "TexCondition2", {{"operation", I(3)}},
       {{"first_term", {wide}}, {"second_term", {wide}}, {"color_if_true", {wide}}, {"color_if_false", {positive}}}},
      {"float to texture", "FloatToTex", {}, {{"input", {wide}}}},
  };
  // The seed is fixed so that runs repeat. The generator is shared by the rows, so inserting a row
  // changes the points drawn for the rows after it.
  std::mt19937 random(142);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Wired w(c.type, c.plain, c.inputs, c.output);
    AColor lo, hi;
    // The bounds are taken once, while the sources still stand at their low corners, and then
    // serve all the draws. They have to come from the sources' ranges; bounds made from the
    // present values would fail as soon as the sources move.
    w.answer.bounds(lo, hi);
    int outside = 0;
    for (int i = 0; i < 10000; i++) {
      w.draw(random);
      const AColor v = w.answer.at(w.rig.next());
      const float got[4] = {v.color.r, v.color.g, v.color.b, v.alpha};
      const float l[4] = {lo.color.r, lo.color.g, lo.color.b, lo.alpha};
      const float h[4] = {hi.color.r, hi.color.g, hi.color.b, hi.alpha};
      for (int k = 0; k < 4; k++) {
        // Comparisons with NaN are false, so without this line the negated test below would count
        // a NaN as outside.
        if (std::isnan(got[k])) continue;
        // The slack is absolute for small values and relative for large ones: 0.00001 for a value
        // of 0.3, but 0.002 for a hue of 200, where float rounding is coarser.
        const float slack = 1e-5f * std::max(1.0f, std::fabs(got[k]));
        // The counter moves only when a value is outside, because && skips its right side
        // otherwise. The first three misses of a row are printed in full and later ones are just
        // counted, so a wrong bound does not print thousands of lines.
        if (!(got[k] >= l[k] - slack && got[k] <= h[k] + slack) && outside++ < 3)
          ADD_FAILURE() << "channel " << k << ": " << got[k] << " outside [" << l[k] << ", " << h[k] << "]";
      }
    }
    // This reports the total, counted per channel and not per point: one point can add up to four.
    EXPECT_EQ(outside, 0);
  }
}

// Colours written here with their hue: the sector boundaries (0, 60, ...,
// 300) and a colour inside each sector, at full and at part saturation
// and value; RGB -> HSV gives the hue, HSV -> RGB the colour back.
TEST(NodeBounds, HSVRoundTripOnEverySector) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  struct Sample {
    Color rgb;
    float hue, saturation, value;
  };
  // The values can be worked from the largest and smallest channel. For (0.8, 0.6, 0.4) the value
  // is 0.8, the saturation (0.8 - 0.4) / 0.8 = 0.5 and the hue 60 * (0.6 - 0.4) / 0.4 = 30. Grey
  // and black have no hue of their own and are expected with hue and saturation 0.
  const Sample samples[] = {
      {{1, 0, 0}, 0, 1, 1},         {{1, 1, 0}, 60, 1, 1},        {{0, 1, 0}, 120, 1, 1},
      {{0, 1, 1}, 180, 1, 1},       {{0, 0, 1}, 240, 1, 1},       {{1, 0, 1}, 300, 1, 1},
      {{1, 0.5f, 0}, 30, 1, 1},     {{0.5f, 1, 0}, 90, 1, 1},     {{0, 1, 0.5f}, 150, 1, 1},
      {{0, 0.5f, 1}, 210, 1, 1},    {{0.5f, 0, 1}, 270, 1, 1},    {{1, 0, 0.5f}, 330, 1, 1},
      {{0.8f, 0.4f, 0.4f}, 0, 0.5f, 0.8f},  {{0.8f, 0.8f, 0.4f}, 60, 0.5f, 0.8f},
      {{0.4f, 0.8f, 0.4f}, 120, 0.5f, 0.8f}, {{0.4f, 0.8f, 0.8f}, 180, 0.5f, 0.8f},
      {{0.4f, 0.4f, 0.8f}, 240, 0.5f, 0.8f}, {{0.8f, 0.4f, 0.8f}, 300, 0.5f, 0.8f},
      {{0.8f, 0.6f, 0.4f}, 30, 0.5f, 0.8f},  {{0.4f, 0.6f, 0.8f}, 210, 0.5f, 0.8f},
      {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},      {{0, 0, 0}, 0, 0, 0},
  };
  NodeRig rig;
  Source source;
  TextureRig::Texture& toHSV = rig.node("TexRGBToHSV", {{"inRgb", P(&source)}});
  // The second node takes the first as its input, so reading it runs the whole chain from the
  // source, and its result can be compared with the starting colour.
  TextureRig::Texture& back = rig.node("TexHSVToRGB", {{"inHsv", P(toHSV.plugin)}});
  rig.begin();
  for (const Sample& s : samples) {
    SCOPED_TRACE(testing::Message() << s.rgb.r << " " << s.rgb.g << " " << s.rgb.b);
    // The source changes between reads without a new frame, so both nodes have to fetch it at each
    // evaluation. The alpha of 0.75 shows that it passes through both conversions; with 1 it could
    // not be told from a default.
    source.set(AColor(s.rgb, 0.75f));
    // The hue is in degrees and reaches 330, so the tolerance is wider than for the colours below,
    // which stay within [0, 1].
    expectColor(toHSV.color()->getTexColor(rig.next()), AColor(s.hue, s.saturation, s.value, 0.75f), 2e-5f);
    expectColor(back.color()->getTexColor(rig.next()), AColor(s.rgb, 0.75f), 1e-6f);
  }
}

TEST(NodeInputs, OnlyObjectsCanGive) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  Source one, two, white;
  // The float and the colour of a source are set separately: one answers 1 as a float but (0.25,
  // 0.5, 1) as a colour, and the two lists below read different sides of it.
  one.set(1.0f), two.set(2.0f);
  one.set(AColor(0.25f, 0.5f, 1, 1)), white.set(AColor(1, 1, 1, 1));
  Generator noCoordinates, gen;
  // The generator is connected but reports that it has no coordinates, which is a different case
  // from an empty input. Opaque black is expected.
  noCoordinates.valid = false;
  gen.uvw = Vector(0.25f, 0.5f, 0.75f);
  NodeRig rig;
  TextureRig::Texture& invalid = rig.node("TexUVWGenToTexture", {{"input", P(&noCoordinates)}});
  TextureRig::Texture& valid = rig.node("TexUVWGenToTexture", {{"input", P(&gen)}});
  // The float list averages (1 + 2 + 0) / 3 = 1. The colour list mixes two colours, a generator
  // and a null, and all four elements count in the divisor.
  TextureRig::Texture& average =
      rig.node("TexPlusMinusAverage", {{"operation", I(3)},
                                       {"input1D", TeskParamValue::ofList({P(&one), P(&two), P(nullptr)})},
                                       {"input2D", TeskParamValue::ofList({P(&one), P(&gen), P(nullptr), P(&white)})}});
  TextureRig::Texture& md = rig.node("MayaMultiplyDivide", {{"color1", P(&one)}});
  rig.begin();
  expectColor(invalid.color()->getTexColor(rig.next()), AColor(0, 0, 0, 1));
  expectColor(valid.color()->getTexColor(rig.next()), AColor(0.25f, 0.5f, 0.75f, 1));
  // The null element counts in the average; the generator is no colour.
  EXPECT_FLOAT_EQ(average.output<TextureFloatInterface>("output1D")->getTexFloat(rig.next()), 1.0f);
  // Only one and white add anything: red is (0.25 + 1) / 4, green (0.5 + 1) / 4, blue (1 + 1) / 4
  // and alpha (1 + 1) / 4 = 0.5.
  expectColor(average.output<TextureInterface>("output2D")->getTexColor(rig.next()),
              AColor(1.25f / 4, 1.5f / 4, 2.0f / 4, 0.5f));
  // The output reads the inputs taken at the frame start.
  expectColor(md.color()->getTexColor(rig.next()), AColor(0.25f, 0.5f, 1, 1));
  // The parameters change in mid-frame, and the next read must still give the old colour. Passing
  // the first colour on and multiplying it by the unconnected, white second colour have the same
  // result, so that read tells about color1 alone.
  md.set("color1", P(&white));
  md.set("operation", I(7));
  expectColor(md.output<TextureInterface>("color")->getTexColor(rig.next()), AColor(0.25f, 0.5f, 1, 1));
  // A new frame makes the node take its inputs again, after which the white source shows.
  rig.frame();
  expectColor(md.output<TextureInterface>("color")->getTexColor(rig.next()), AColor(1, 1, 1, 1));
}

// NaN in every input and in every float parameter of every class: each
// answers (the value the formulas give), none crashes.
TEST(NodeInputs, NaNEverywhereIsAnswered) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Source source;
  source.set(AColor(nan, nan, nan, nan));
  source.set(nan);
  // The vector and its bounds are written field by field, so that a node asking for bounds meets
  // NaN just as one asking for values does.
  source.vector = source.vectorLo = source.vectorHi = Vector(nan, nan, nan);
  source.transform = Transform(Matrix(Vector(nan, 0, 0), Vector(0, nan, 0), Vector(0, 0, nan)), Vector(nan, nan, nan));
  // The descriptions are collected first and the nodes made after the enumeration has ended. A
  // class added to the library is covered without a change here.
  struct All : EnumPluginDescCallback {
    std::vector<PluginDesc*> descs;
    int onDesc(PluginDesc* d) override {
      descs.push_back(d);
      return 1;
    }
  } all;
  texMaya().libDesc()->enumPluginDescs(&all);
  for (PluginDesc* desc : all.descs) {
    SCOPED_TRACE(desc->getName());
    // The cast relies on the library's classes having descriptions of this type; the parameter
    // list is reached through it.
    const TeskParameterListDesc* list = static_cast<TeskPluginDesc*>(desc)->paramListDesc;
    Params params;
    std::vector<const char*> outputs;
    // The inputs are chosen by declared type and not by name. Parameters of other types, such as
    // integers and switches, keep their defaults, so each class runs with its default operation.
    for (int i = 0; i < list->numParams; i++) {
      const TeskParameterDescRecord& r = list->params[i];
      if (r.type == PARAM_FLOAT) params.push_back({r.name, F(nan)});
      if (isTextureParameterType(r.type) || (r.type == PARAM_PLUGIN && r.count == -1))
        params.push_back({r.name, P(&source)});
      // A count of 0 marks a list and -1 a single plug-in. The same source is put in twice, so the
      // list code meets more than one element.
      if (r.type == PARAM_PLUGIN && r.count == 0)
        params.push_back({r.name, TeskParamValue::ofList({P(&source), P(&source)})});
      // The comparison takes in a run of neighbouring enum values, so it depends on the output
      // texture types standing together between these two.
      if (r.type >= PARAM_OUTPUT_TEXTURE && r.type <= PARAM_OUTPUT_TEXTURE_TRANSFORM) outputs.push_back(r.name);
    }
    NodeRig rig;
    TextureRig::Texture& t = rig.node(desc->getName(), params);
    rig.begin();
    // A generator's part under the texture's identifier is no colour texture.
    std::vector<PluginInterface*> parts = {colorTextureOf(t.plugin),
                                           t.plugin->getInterface(EXT_TEXTURE_FLOAT),
                                           t.plugin->getInterface(EXT_TEXTURE_TRANSFORM)};
    // The output parts are looked up after the rig has begun, as in Wired, and join the plug-in's
    // own interfaces in one list.
    for (const char* o : outputs) parts.push_back(t.tesk()->paramList->getOutputParamCache(o));
    for (PluginInterface* part : parts) {
      // A class offers only some of these interfaces, and the missing ones are null.
      if (!part) continue;
      AColor lo, hi;
      float flo, fhi;
      // The identifier decides the cast. The results are dropped, for the test asks just that each
      // call returns; NaN is a valid answer here.
      if (part->getId() == EXT_TEXTURE) {
        static_cast<TextureInterface*>(part)->getTexColor(rig.next());
        static_cast<TextureInterface*>(part)->getTexColorBounds(lo, hi);
      } else if (part->getId() == EXT_TEXTURE_FLOAT) {
        static_cast<TextureFloatInterface*>(part)->getTexFloat(rig.next());
        static_cast<TextureFloatInterface*>(part)->getTexFloatBounds(flo, fhi);
      } else if (part->getId() == EXT_TEXTURE_TRANSFORM) {
        static_cast<TextureTransformInterface*>(part)->getTexTransform(rig.next());
      }
    }
  }
}

}  // namespace
