// TexRemap through the built library: its descriptors and paramdump's
// listing; the defaults; the bias exponents (0.5, -2, 5e-7) and a negative
// input with and without one; the curves (each type, two keys at one
// position, a cubic pair against the Catmull-Rom formula with halved end
// tangents written out, unequal lists and keys that are no number, said
// once); RemapColor and RemapHSV (a grey input, a hue turned, a hue of
// exactly 1 still red); a type out of range; alpha from intensity; the
// bounds over 10^4-point sweeps; a textured key position ordered per point;
// the real-time pass-through texts.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/TestTexture.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>
#include <random>

using namespace textest;
using TUtils::Testing::TestTexture;

namespace {

TeskParamValue ints(std::vector<int> v) { return TeskParamValue::ofIntList(v); }

// A test texture whose bounds take in everything the sweeps give it.
struct SweptTexture : TestTexture {
  using TestTexture::TestTexture;
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1); }
  // The same range the sweep in BoundsHoldEverySweep draws its values from. If that distribution
  // is widened, this has to follow, or the remap's bounds are worked out for inputs narrower than
  // the ones it gets.
  void getTexFloatBounds(float& lo, float& hi) override { lo = -0.5f, hi = 1.5f; }
};

// A rig of one TexRemap whose input value is `input`'s (a test texture the
// test moves) and whose colour input is `inputColour`'s.
struct RemapRig : StandaloneRig {
  // The plugin is handed the addresses of this rig's own members, so a rig is built in place and
  // not copied: a copy's plugin would still read the first rig's inputs. With `withInputs` false
  // neither input is passed, which leaves the plugin's null defaults.
  RemapRig(Params params, bool withInputs = true) {
    if (withInputs) {
      params.push_back({"input_value", P(&input)});
      params.push_back({"input_color", P(&inputColour)});
    }
    texture(standaloneLibrary("TexRemap"), "TexRemap", params);
    begin();
  }
  // Moves the input rather than the shading point: the point stays at (0, 0) and the new value is
  // read when the texture is evaluated, with no new begin() in between.
  float value(float x) {
    input.value = x;
    return floatPart()->getTexFloat(at(0, 0));
  }
  AColor colour(float x) {
    input.value = x;
    return self->color()->getTexColor(at(0, 0));
  }
  // Leaves `input` at the value last set, so a type that reads the value input sees that one and
  // not the colour given here.
  AColor colourOf(const AColor& c) {
    inputColour.color = c;
    return self->color()->getTexColor(at(0, 0));
  }
  TextureFloatInterface* floatPart() {
    return static_cast<TextureFloatInterface*>(self->plugin->getInterface(EXT_TEXTURE_FLOAT));
  }
  SweptTexture input{0.0f};
  SweptTexture inputColour{AColor(0, 0, 0, 1)};
};

// A float curve from the lists.
Params floatCurve(std::vector<double> pos, std::vector<double> val, std::vector<int> types) {
  return {{"float_positions", floatList(pos)}, {"float_values", floatList(val)}, {"float_types", ints(types)}};
}
// The keys are handed on as C strings, so the names have to outlive the Params. They stay in the
// static vector for the whole run, three added by each call: 64 places hold 21 calls, and a
// reallocation after that would move short names out from under earlier Params. The tests here use
// 51 places in one run.
Params channelCurve(const char* stem, std::vector<double> pos, std::vector<double> val, std::vector<int> types) {
  static std::vector<std::string> names;  // reserved up front: the texts never move
  if (names.empty()) names.reserve(64);
  names.push_back(std::string(stem) + "_positions");
  names.push_back(std::string(stem) + "_values");
  names.push_back(std::string(stem) + "_types");
  const size_t k = names.size();
  return {{names[k - 3].c_str(), floatList(pos)}, {names[k - 2].c_str(), floatList(val)}, {names[k - 1].c_str(), ints(types)}};
}
// Gives back its argument between 0 and 1 and holds 0 or 1 outside, so a test that uses it sees
// the input and output ranges alone.
const Params identity = floatCurve({0, 1}, {0, 1}, {1, 1});

TEST(TexRemapLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexRemap", "Remap Texture plugin for Tesk", 200704170);
  std::vector<std::string> lines = {
      "type: integer = 0, type of conversion: 0:RemapValue, 1:RemapColor, 2:RemapHSV.",
      "input_value: float texture",
      "input_color: acolor texture",
      "input_bias: float = 0",
      "input_min: float = 0",
      "input_max: float = 1",
      "output_min: float = 0",
      "output_max: float = 1",
      "float_positions: list, unlimited list, positions of the given float values",
      "float_values: float texture, unlimited list, the given float values",
      "float_types: integer, unlimited list, interpolation types for the floats",
      "color_positions: list, unlimited list, the given float values",
      "color_colors: acolor texture, unlimited list, the given colors",
      "color_types: integer, unlimited list, interpolation types for the colors",
  };
  // The six channels share one wording and differ by name only, unlike the float and colour lists
  // above, whose texts are written out.
  for (const char* c : {"red", "green", "blue", "hue", "saturation", "value"}) {
    const std::string n = c;
    lines.push_back(n + "_positions: list, unlimited list, positions of the given values for the " + n + " channel");
    lines.push_back(n + "_values: float texture, unlimited list, the given values for the " + n + " channel");
    lines.push_back(n + "_types: integer, unlimited list, interpolation types for the " + n + " channel");
  }
  lines.push_back(
      "alpha_from_intensity: bool = false, If true, the resulting alpha is the color intensity; otherwise the alpha "
      "is taken from the colors");
  lines.push_back("out_value: output float texture, the output value, depending on input_value and color params");
  lines.push_back(
      "out_color: output acolor texture, the output color, depending on input_value/input_color and float params");
  expectParamdumpListing("TexRemap", lines);
  // Both outputs are the object's own parts.
  RemapRig rig({}, false);
  // Compares pointers: an output made as a separate object would fail here even if it gave the
  // same values.
  EXPECT_EQ(rig.self->output<TextureFloatInterface>("out_value"), rig.floatPart());
  EXPECT_EQ(rig.self->output<TextureInterface>("out_color"), rig.self->color());
  EXPECT_NE(rig.self->plugin->getInterface(EXT_RTTEX), nullptr);
}

TEST(TexRemapTest, DefaultsAndBias) {
  RemapRig plain({}, false);
  // With no input and no keys the curve gives 0, which the default output range 0..1 leaves at 0.
  EXPECT_EQ(plain.floatPart()->getTexFloat(plain.at(0, 0)), 0.0f);
  expectColor(plain.self->color()->getTexColor(plain.at(0, 0)), AColor(0, 0, 0, 1));
  struct Case {
    const char* label;
    double bias;
    float input, expected;
  };
  // Keys at -1 and 1, so a negative input comes back unchanged. The identity curve would hold it
  // at 0 and hide whether the bias clamped it.
  const Params span = floatCurve({-1, 1}, {-1, 1}, {1, 1});
  // The first two exponents fit (1 - b) / (1 + b): 0.5 / 1.5 = 1/3 for a bias of 0.5, and 1.99 /
  // 0.01 = 199 for one held at -0.99. The hold matters because b = -1 would divide by zero.
  const Case cases[] = {
      {"bias 0.5: exponent 1/3", 0.5, 0.5f, std::cbrt(0.5f)},
      {"bias -2 held at -0.99: exponent 199", -2, 0.99f, std::pow(0.99f, 199.0f)},
      {"bias 5e-7: none", 5e-7, 0.3f, 0.3f},
      {"no bias: a negative input reaches the curve", 0, -0.5f, -0.5f},
      {"a bias clamps a negative input to 0", 0.2, -0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemapRig rig(join(span, {{"input_bias", F(c.bias)}}));
    EXPECT_NEAR(rig.value(c.input), c.expected, 2e-6f);
  }
  // The output range rescales; a collapsed input range is widened by 1e-6.
  RemapRig scaled(join(identity, {{"output_min", F(2)}, {"output_max", F(4)}, {"input_min", F(0.5)}, {"input_max", F(0.5)}}));
  // The input sits on input_min, so it normalises to 0 and the output is output_min. Without the
  // widening this would be 0 / 0.
  EXPECT_EQ(scaled.value(0.5f), 2.0f);
  // One widened range further on the input normalises to about 1. Rounding may take it slightly
  // past, where the curve holds its last key's 1, so the output is still 4.
  EXPECT_NEAR(scaled.value(0.5f + 1e-6f), 4, 1e-5f);
}

TEST(TexRemapTest, CurveTypes) {
  struct Case {
    const char* label;
    Params curve;
    float x, expected;
  };
  const float pi = 3.1415927f;
  // The type numbers as these cases use them: 0 holds the left key's value, 1 is linear, 2 eases
  // along a cosine, 3 is cubic, and an unknown number such as 9 acts as linear. The smooth case at
  // 0.25 gives 2 + 2 * (1 - cos(pi / 4)) / 2, about 2.293, against 2.5 for the straight line.
  const Case cases[] = {
      {"linear", floatCurve({0, 1}, {2, 4}, {1, 1}), 0.25f, 2.5f},
      {"an unknown type is linear", floatCurve({0, 1}, {2, 4}, {9, 9}), 0.25f, 2.5f},
      {"hold", floatCurve({0, 1}, {2, 4}, {0, 0}), 0.99f, 2},
      {"smooth", floatCurve({0, 1}, {2, 4}, {2, 2}), 0.25f, 2 + 2 * (1 - std::cos(0.25f * pi)) / 2},
      {"before the first key", floatCurve({0.2, 1}, {2, 4}, {1, 1}), -5, 2},
      {"past the last key, any type", floatCurve({0, 1}, {2, 4}, {3, 0}), 7, 4},
      {"unsorted keys are sorted", floatCurve({1, 0}, {4, 2}, {1, 1}), 0.25f, 2.5f},
      {"two keys at 0.5: x = 0.5 takes the first met", floatCurve({0.5, 0.5}, {0, 1}, {1, 1}), 0.5f, 0},
      {"two keys at 0.5: above takes the second", floatCurve({0.5, 0.5}, {0, 1}, {1, 1}), 0.5001f, 1},
      {"no keys: 0", {}, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemapRig rig(c.curve);
    EXPECT_NEAR(rig.value(c.x), c.expected, 2e-6f);
    // None of these curves is an error to report: an unknown type, unsorted keys, keys at one
    // position and an empty curve all pass without a warning.
    EXPECT_TRUE(rig.log.warnings.empty());
  }
}

// A cubic curve against Catmull-Rom written out: on each segment the
// Hermite cubic with tangents (V[i+1] - V[i-1]) t / (p[i+1] - p[i-1]),
// halved at the curve's two ends (one-sided there).
TEST(TexRemapTest, CubicSegmentsAreCatmullRom) {
  // The gaps 0.3, 0.15 and 0.55 differ on purpose of the formula: with even spacing, a tangent
  // that ignored the key distances could still match.
  const std::vector<double> p = {0, 0.3, 0.45, 1}, v = {0.1, 0.9, 0.4, 0.6};
  RemapRig rig(floatCurve(p, v, {3, 3, 3, 3}));
  const int n = 4;
  for (int i = 1; i < n; i++)
    for (double u : {0.1, 0.37, 0.5, 0.81}) {
      // Segment i runs from key a to key b. Clamping the outer neighbours makes prev equal a on
      // the first segment and next equal b on the last, so the tangent there becomes the plain
      // difference of the segment's own two values.
      const int a = i - 1, b = i, prev = std::max(i - 2, 0), next = std::min(i + 1, n - 1);
      const double t = p[b] - p[a];
      // The factor t turns a slope per unit of position into one per unit of u. On the middle
      // segment m0 = (0.4 - 0.1) * 0.15 / 0.45 = 0.1; on the first it is 0.9 - 0.1 = 0.8, halved
      // below to 0.4.
      double m0 = (v[b] - v[prev]) * t / (p[b] - p[prev]), m1 = (v[next] - v[a]) * t / (p[next] - p[a]);
      if (i < 2) m0 /= 2;
      if (i + 1 == n) m1 /= 2;
      const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u, h01 = -2 * u * u * u + 3 * u * u,
                   h11 = u * u * u - u * u;
      // The Hermite sum: h00 and h01 weigh the two key values, h10 and h11 the tangents. At u = 0
      // it is v[a] and at u = 1 it is v[b], so neighbouring segments meet at their keys.
      const double expected = h00 * v[a] + h10 * m0 + h01 * v[b] + h11 * m1;
      SCOPED_TRACE(testing::Message() << "segment " << i << " u " << u);
      EXPECT_NEAR(rig.value(float(p[a] + u * t)), expected, 1e-6);
    }
  // A two-key cubic: both tangents half the difference, meeting both values.
  RemapRig two(floatCurve({0, 1}, {0, 1}, {3, 3}));
  EXPECT_NEAR(two.value(0.5f), 0.5f, 1e-6f);
  // With both tangents 0.5 the cubic is 0.5u + 1.5u^2 - u^3, which at u = 0.25 is 0.203125. A
  // linear curve would give 0.25, so this point tells the two apart where u = 0.5 does not.
  EXPECT_NEAR(two.value(0.25f), 0.25 * 0.5 + 0.0625 * 1.5 - 0.015625 * 1.0, 1e-6);
}

TEST(TexRemapTest, ListsThatDoNotMatch) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    Params curve;
    float x, expected;
    const char* warning;
  };
  // In the first case the third value, 8, has no position and is dropped, so x = 5 holds the last
  // remaining key's 4. In the second the middle key goes as a whole, and the line from 2 to 4
  // gives 3 at 0.5.
  const Case cases[] = {
      {"a values list longer than the rest", floatCurve({0, 1}, {2, 4, 8}, {1, 1}), 5, 4,
       "TexRemap \"probe\": float_positions, float_values and float_types differ in length; the first keys are used\n"},
      {"a value that is no number", floatCurve({0, 0.5, 1}, {2, nan, 4}, {1, 1, 1}), 0.5f, 3,
       "TexRemap \"probe\": a key of float_positions and float_values is not a finite number; it is left out\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemapRig rig(c.curve);
    EXPECT_NEAR(rig.value(c.x), c.expected, 1e-6f);
    // Stops here on a wrong count, since the next line reads the first warning and would run off
    // an empty list.
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_EQ(rig.log.warnings[0], c.warning);
  }
}

TEST(TexRemapTest, ColourTypes) {
  // Red is reversed, green unchanged and blue a constant 0.5, so a channel sent through the wrong
  // curve shows up in the result.
  const Params rgb = join(join(channelCurve("red", {0, 1}, {1, 0}, {1, 1}), channelCurve("green", {0, 1}, {0, 1}, {1, 1})),
                          channelCurve("blue", {0, 1}, {0.5, 0.5}, {0, 0}));
  const Params hsvIdentity = join(join(channelCurve("hue", {0, 1}, {0, 1}, {1, 1}),
                                       channelCurve("saturation", {0, 1}, {0, 1}, {1, 1})),
                                  channelCurve("value", {0, 1}, {0, 1}, {1, 1}));
  // Two equal keys make the hue a constant whatever the input's hue is, while saturation and value
  // pass through.
  auto hsvWithHue = [&](double hue) {
    return join(join(channelCurve("hue", {0, 1}, {hue, hue}, {1, 1}), channelCurve("saturation", {0, 1}, {0, 1}, {1, 1})),
                channelCurve("value", {0, 1}, {0, 1}, {1, 1}));
  };
  struct Case {
    const char* label;
    Params params;
    AColor input, expected;
  };
  // Hue counts in whole turns: 1/3 is green, and 1 has to land on red again like 0. The intensity
  // case takes the mean of the remapped channels, (0.75 + 0.75 + 0.5) / 3 = 2/3, and the input's
  // alpha of 0.3 is dropped. The empty curve case runs with the default type, so its colour input
  // plays no part.
  const Case cases[] = {
      {"RemapColor: each channel its curve, alpha kept", join(rgb, {{"type", I(1)}}), AColor(0.25f, 0.75f, 0.1f, 0.3f),
       AColor(0.75f, 0.75f, 0.5f, 0.3f)},
      {"RemapHSV through identity curves", join(hsvIdentity, {{"type", I(2)}}), AColor(0.8f, 0.4f, 0.2f, 1),
       AColor(0.8f, 0.4f, 0.2f, 1)},
      {"RemapHSV of a grey: hue and saturation 0", join(hsvIdentity, {{"type", I(2)}}), AColor(0.4f, 0.4f, 0.4f, 0.5f),
       AColor(0.4f, 0.4f, 0.4f, 0.5f)},
      {"a hue turned to a third: green", join(hsvWithHue(1.0 / 3), {{"type", I(2)}}), AColor(1, 0, 0, 1),
       AColor(0, 1, 0, 1)},
      {"a hue of exactly 1: red", join(hsvWithHue(1), {{"type", I(2)}}), AColor(0, 0, 1, 1), AColor(1, 0, 0, 1)},
      {"a type out of range: opaque black", {{"type", I(5)}}, AColor(0.3f, 0.6f, 0.9f, 0.5f), AColor(0, 0, 0, 1)},
      {"alpha from intensity", join(rgb, {{"type", I(1)}, {"alpha_from_intensity", B(true)}}),
       AColor(0.25f, 0.75f, 0.1f, 0.3f), AColor(0.75f, 0.75f, 0.5f, 2.0f / 3)},
      {"an empty colour curve: opaque black", {}, AColor(0.3f, 0.6f, 0.9f, 0.5f), AColor(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemapRig rig(c.params);
    expectColor(rig.colourOf(c.input), c.expected, 2e-6f);
  }
  // RemapValue: the colour curve at the value.
  RemapRig value({{"color_positions", floatList({0, 1})},
                  {"color_colors", TeskParamValue::ofList({AC(1, 0.5f, 0, 1), AC(0, 0.2f, 1, 0)})},
                  {"color_types", ints({1, 1})}});
  // Halfway between the keys, alpha is interpolated along with the colour; green is (0.5 + 0.2) /
  // 2 = 0.35.
  expectColor(value.colour(0.5f), AColor(0.5f, 0.35f, 0.5f, 0.5f), 2e-6f);
}

// Every settings' bounds hold a sweep of 10^4 inputs.
TEST(TexRemapTest, BoundsHoldEverySweep) {
  struct Case {
    const char* label;
    Params params;
  };
  // The hue's tangent at its middle key is (0.4 - 0.2) * 0.5 / 1 = 0.1, still rising at the 0.9
  // peak, so the curve goes above its largest key and bounds taken from key values alone would be
  // too tight. Saturation and value also leave 0..1.
  const Params hsv = join(join(channelCurve("hue", {0, 0.5, 1}, {0.2, 0.9, 0.4}, {3, 3, 3}),
                               channelCurve("saturation", {0, 1}, {-0.5, 1.5}, {1, 1})),
                          channelCurve("value", {0, 0.4, 1}, {1, 0.2, 2}, {3, 3, 3}));
  // The second case sets output_min above output_max, so a curve value of 0 comes out as 1 and a
  // value of 1 as -1: the bounds have to be put in order after rescaling.
  const Case cases[] = {
      {"constant keys", floatCurve({0, 0.5, 1}, {3, -2, 1}, {1, 2, 1})},
      {"cubic keys overshoot", join(floatCurve({0, 0.1, 0.2, 1}, {0, 1, 0, 1}, {3, 3, 3, 3}), {{"output_min", F(1)}, {"output_max", F(-1)}})},
      {"colours, cubic", {{"color_positions", floatList({0, 0.3, 1})},
                          {"color_colors", TeskParamValue::ofList({AC(1, 0, 0, 1), AC(0, 2, 0, 0), AC(0, 0, -1, 1)})},
                          {"color_types", ints({3, 3, 3})}}},
      {"RemapColor", join(join(channelCurve("red", {0, 1}, {1, 0}, {3, 3}), channelCurve("green", {0, 1}, {0, 1}, {1, 1})),
                          {{"type", I(1)}})},
      {"RemapHSV", join(hsv, {{"type", I(2)}})},
      {"RemapHSV, alpha from intensity", join(hsv, {{"type", I(2)}, {"alpha_from_intensity", B(true)}})},
      {"a type out of range", {{"type", I(-3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemapRig rig(c.params);
    AColor lo, hi;
    // Asked once, before the inputs move, so the bounds have to come from the ranges the inputs
    // declare and not from their values at the moment.
    rig.bounds(lo, hi);
    float flo, fhi;
    rig.floatPart()->getTexFloatBounds(flo, fhi);
    // A fixed seed, so a failing index can be run again.
    std::mt19937 rng(149);
    // Half of the values drawn by `at` fall outside the curves' 0..1 key range, which brings the
    // held ends into the sweep.
    std::uniform_real_distribution<float> at(-0.5f, 1.5f), unit(0, 1);
    for (int i = 0; i < 10000; i++) {
      const float x = at(rng);
      const float v = rig.value(x);
      // ASSERT ends the whole test at the first miss, so one bad bound does not print thousands of
      // lines. The 1e-5 allows for rounding.
      ASSERT_TRUE(v >= flo - 1e-5f && v <= fhi + 1e-5f) << i << ": " << v << " outside " << flo << ".." << fhi;
      // Type 0 takes out_color from the value input, types 1 and 2 from the colour input; with
      // both set, one loop serves every case.
      rig.input.value = x;
      const AColor col = rig.colourOf(AColor(unit(rng), unit(rng), unit(rng), 1));
      const float got[4] = {col.color.r, col.color.g, col.color.b, col.alpha};
      const float l[4] = {lo.color.r, lo.color.g, lo.color.b, lo.alpha}, h[4] = {hi.color.r, hi.color.g, hi.color.b, hi.alpha};
      for (int k = 0; k < 4; k++)
        ASSERT_TRUE(got[k] >= l[k] - 1e-5f && got[k] <= h[k] + 1e-5f)
            << i << " channel " << k << ": " << got[k] << " outside " << l[k] << ".." << h[k];
    }
  }
}

// A key position from a texture: the keys are ordered at each point. The
// middle key's position moves past the last one's, so the order flips.
TEST(TexRemapTest, TexturedKeyPositionsOrderPerPoint) {
  // Declared before the rig, so it is destroyed after the plugin that points to it.
  TestTexture moving(0.25f);
  RemapRig rig({{"float_positions", TeskParamValue::ofList({F(0), P(&moving), F(0.5)})},
                {"float_values", floatList({0, 1, 0.5})},
                {"float_types", ints({1, 1, 1})}});
  EXPECT_NEAR(rig.value(0.25f), 1, 1e-6f);     // keys 0, 0.25, 0.5
  // Halfway between the key at 0 with value 0 and the moving key at 0.25 with value 1.
  EXPECT_NEAR(rig.value(0.125f), 0.5f, 1e-6f);
  moving.value = 0.75f;                          // keys 0, 0.5, 0.75
  // The key with value 0.5 is now second, so the first segment climbs from 0 to 0.5 over the same
  // distance and gives back x. There was no new begin() after the move: an order fixed at the
  // start of the frame would fail from here on.
  EXPECT_NEAR(rig.value(0.25f), 0.25f, 1e-6f);
  // Halfway from 0.5 to 0.75, between the values 0.5 and 1.
  EXPECT_NEAR(rig.value(0.625f), 0.75f, 1e-6f);
  EXPECT_NEAR(rig.value(0.9f), 1, 1e-6f);
}

TEST(TexRemapTest, RealTimePassThrough) {
  struct Case {
    const char* label;
    bool inputs;
    const char *output, *target;
    int result;
    const char* text;
  };
  // The result tells whether the target is handled, not whether text was written: an output with
  // no description still returns 1 for MaterialDescriptor, while another target returns 0.
  const Case cases[] = {
      {"color without an input", false, "color", "MaterialDescriptor", 1, "color 0.0 0.0 0.0\n"},
      {"float without an input", false, "float", "MaterialDescriptor", 1, "float 0.0\n"},
      {"another output", false, "normal", "MaterialDescriptor", 1, ""},
      {"another target", false, "color", "OCL", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemapRig rig({}, c.inputs);
    auto* rt = static_cast<RTTexInterface*>(rig.self->plugin->getInterface(EXT_RTTEX));
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rt->writeRTSource(c.output, "v", c.target, s, &data), c.result);
    EXPECT_EQ(s.getText(), c.text);
  }
  // With a colour input its own description comes through.
  StandaloneRig withInput;
  // A texture with a real-time description of its own takes the place of the test textures used
  // above, so there is a text to pass through.
  StandaloneRig::Texture& input = withInput.make(rtTestTextures(), "TestRTTexture", {{"raw_color", C(0.5f, 0.25f, 1)}});
  withInput.texture(standaloneLibrary("TexRemap"), "TexRemap", {{"input_color", P(input.plugin)}});
  withInput.begin();
  ShaderSource direct, passed;
  OCLData d1, d2;
  // Asks the input directly with the same output, variable name and target as the call through the
  // remap, and with its own source and data, so the two texts can be compared whole.
  static_cast<RTTexInterface*>(input.plugin->getInterface(EXT_RTTEX))->writeRTSource("color", "v", "MaterialDescriptor", direct, &d1);
  static_cast<RTTexInterface*>(withInput.self->plugin->getInterface(EXT_RTTEX))
      ->writeRTSource("color", "v", "MaterialDescriptor", passed, &d2);
  // Two empty texts would also be equal, so the comparison below proves something only once this
  // holds.
  EXPECT_FALSE(direct.getText().empty());
  EXPECT_EQ(passed.getText(), direct.getText());
}

}  // namespace
