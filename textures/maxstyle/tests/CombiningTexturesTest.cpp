// TexCompMax, TexMaskMax and TexMix through the loaded library, on test
// textures of given raw colours, ranges and bumps: the composite's seven
// operators per channel, its ranges and bumps; the mask's product and
// ranges; the mix's amount, curve and real-time texts.
#include "platform/core/ShaderSource.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace textest;

namespace {

// Small texture graphs are built in a TextureRig, begun, and then queried for colour, bump, range
// or real-time text, with each result compared to a value worked out by hand. The inputs are test
// textures whose raw colour, alpha, range and bump are set directly, so an expected value follows
// from the combining rule alone. Most tests loop over a local table and make a new rig per row, so
// no plug-in carries over between rows. Within a row the inputs come first, since the combining
// texture takes their plug-in pointers as parameters, and rig.begin() comes before the first
// query.
struct Source {
  Color color;
  float alpha;
};

// The operators work on red, green, blue and alpha alike and do not clamp: 0.9 + 0.9 stays 1.8,
// and 0.2 - 0.4 stays -0.2.
TEST(TexCompMax, OperatorsPerChannel) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    int op;
    // When false, the source is not connected at all and the a or b of the row is ignored.
    bool hasA, hasB;
    Source a, b;
    AColor want;
  };
  // Blue is equal in both, which gives the 0 of subtract and difference and the 1 of divide; green
  // is larger in b, so subtract goes negative there.
  const Source a{Color(0.5f, 0.2f, 0.9f), 0.6f}, b{Color(0.25f, 0.4f, 0.9f), 0.3f};
  // Divide gives 0.5 / 0.25 = 2 in red and 0.6 / 0.3 = 2 in alpha. A zero divisor gives 1 whatever
  // the dividend, 0.5 / 0 and 0 / 0 alike, which is why two missing sources give 1 in all four
  // channels. Operators outside 0 to 6 give (0.5, 0.5, 0.5, 1).
  const Case cases[] = {
      {"add", 0, true, true, a, b, AColor(0.75f, 0.6f, 1.8f, 0.9f)},
      {"subtract goes negative", 1, true, true, a, b, AColor(0.25f, -0.2f, 0, 0.3f)},
      {"difference", 2, true, true, a, b, AColor(0.25f, 0.2f, 0, 0.3f)},
      {"multiply", 3, true, true, a, b, AColor(0.125f, 0.08f, 0.81f, 0.18f)},
      {"divide, equal channels give 1", 4, true, true, a, b, AColor(2, 0.5f, 1, 2)},
      {"divide by black gives 1", 4, true, true, {Color(0.5f, 0.3f, 0), 0.5f}, {Color(0, 0.3f, 0), 0}, AColor(1, 1, 1, 1)},
      {"divide without sources", 4, false, false, a, b, AColor(1, 1, 1, 1)},
      {"minimum per channel", 5, true, true, {Color(1, 0, 0.5f), 1}, {Color(0, 1, 0.5f), 0.5f}, AColor(0, 0, 0.5f, 0.5f)},
      {"maximum per channel", 6, true, true, {Color(1, 0, 0.5f), 1}, {Color(0, 1, 0.5f), 0.5f}, AColor(1, 1, 0.5f, 1)},
      {"a missing source is black with alpha 0", 0, true, false, a, b, AColor(0.5f, 0.2f, 0.9f, 0.6f)},
      {"operator 7: the no-uvw colour", 7, true, true, a, b, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"negative operator: the no-uvw colour", -1, true, true, a, b, AColor(0.5f, 0.5f, 0.5f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    Params params = {{"operator", I(c.op)}};
    // The parameter is left out rather than set to null, so this tests an input that was never
    // given.
    if (c.hasA) {
      TextureRig::Texture& ta =
          rig.make("TestCommonTexture", {{"raw_color", C(c.a.color.r, c.a.color.g, c.a.color.b)}, {"raw_alpha", F(c.a.alpha)}});
      params.push_back({"sourceA", P(ta.plugin)});
    }
    if (c.hasB) {
      TextureRig::Texture& tb =
          rig.make("TestCommonTexture", {{"raw_color", C(c.b.color.r, c.b.color.g, c.b.color.b)}, {"raw_alpha", F(c.b.alpha)}});
      params.push_back({"sourceB", P(tb.plugin)});
    }
    TextureRig::Texture& comp = rig.make(texMax(), "TexCompMax", params);
    ASSERT_NE(comp.plugin, nullptr);
    rig.begin();
    expectColor(comp.color()->getTexColor(rig.next()), c.want, 1e-6f);
  }
}

// Ranges come from the ends of the input ranges, while bumps combine the gradients of both inputs,
// weighted by their intensities where the operator calls for it.
TEST(TexCompMax, RangesAndBumps) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  {
    // A missing source counts as the constant 0, so every product of range ends is 0 even though A
    // reaches 0.6.
    SCOPED_TRACE("multiply with sourceA alone: B's range is (0, 0)");
    TextureRig rig;
    TextureRig::Texture& ta = rig.make("TestCommonTexture", {{"raw_min", AC(0.2f, 0.2f, 0.2f, 0.2f)}, {"raw_max", AC(0.6f, 0.6f, 0.6f, 0.6f)}});
    TextureRig::Texture& comp = rig.make(texMax(), "TexCompMax", {{"operator", I(3)}, {"sourceA", P(ta.plugin)}});
    rig.begin();
    AColor lo, hi;
    comp.color()->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 0));
    expectColor(hi, AColor(0, 0, 0, 0));
  }
  {
    SCOPED_TRACE("subtract: the corners of both ranges");
    TextureRig rig;
    TextureRig::Texture& ta = rig.make("TestCommonTexture", {{"raw_min", AC(0.2f, 0, 0, 0)}, {"raw_max", AC(0.6f, 1, 1, 1)}});
    TextureRig::Texture& tb = rig.make("TestCommonTexture", {{"raw_min", AC(0.1f, 0, 0, 0)}, {"raw_max", AC(0.3f, 0.5f, 0.5f, 0.5f)}});
    TextureRig::Texture& comp =
        rig.make(texMax(), "TexCompMax", {{"operator", I(1)}, {"sourceA", P(ta.plugin)}, {"sourceB", P(tb.plugin)}});
    rig.begin();
    AColor lo, hi;
    comp.color()->getTexColorBounds(lo, hi);
    // The lowest result pairs A's minimum with B's maximum: 0.2 - 0.3 = -0.1 in red and 0 - 0.5 =
    // -0.5 elsewhere. The highest pairs them the other way: 0.6 - 0.1 = 0.5 and 1 - 0 = 1.
    expectColor(lo, AColor(-0.1f, -0.5f, -0.5f, -0.5f));
    expectColor(hi, AColor(0.5f, 1, 1, 1));
  }
  // Bumps: gA = (1, 0, 0) with intensity 0.2, gB = (0, 2, 0) with intensity 0.6.
  struct Case {
    const char* label;
    int op;
    Vector want;
  };
  // Multiply is gA * 0.6 + gB * 0.2 = (0.6, 0.4, 0). Divide is (gA * 0.6 - gB * 0.2) / 0.6², which
  // gives the divisor 0.36. Difference is gB - gA because B has the higher intensity.
  const Case cases[] = {
      {"add", 0, Vector(1, 2, 0)},
      {"subtract", 1, Vector(1, -2, 0)},
      {"difference: the brighter minus the darker", 2, Vector(-1, 2, 0)},
      {"multiply: the product rule", 3, Vector(0.6f, 0.4f, 0)},
      {"divide: the quotient rule", 4, Vector(0.6f / 0.36f, -0.4f / 0.36f, 0)},
      {"minimum follows the darker input", 5, Vector(1, 0, 0)},
      {"maximum follows the brighter input", 6, Vector(0, 2, 0)},
      {"operator 7: the no-uvw bump", 7, Vector(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    // A is darker on average but brighter in red: the minimum bump still follows A.
    TextureRig::Texture& ta = rig.make("TestCommonTexture", {{"raw_color", C(0.6f, 0, 0)}, {"raw_bump", V(1, 0, 0)}});
    // The mean of 0.3, 0.9 and 0.6 is the 0.6 used as B's intensity; changing any channel here
    // changes the multiply and divide rows.
    TextureRig::Texture& tb = rig.make("TestCommonTexture", {{"raw_color", C(0.3f, 0.9f, 0.6f)}, {"raw_bump", V(0, 2, 0)}});
    TextureRig::Texture& comp =
        rig.make(texMax(), "TexCompMax", {{"operator", I(c.op)}, {"sourceA", P(ta.plugin)}, {"sourceB", P(tb.plugin)}});
    rig.begin();
    expectVector(comp.color()->getTexBump(rig.next()), c.want, 1e-5f);
  }
}

// The mask's intensity multiplies the texture's colour, alpha and bump, and a missing texture or
// mask counts as opaque white.
TEST(TexMaskMax, MasksColourAlphaAndBump) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    bool texture, mask;
    bool invert;
    AColor want;
    // The texture's bump times the same factor as its colour: (1, 2, 3) * 0.4 = (0.4, 0.8, 1.2).
    Vector bump;
  };
  // The texture: (0.8, 0.4, 0.2, 0.5), bump (1, 2, 3); the mask: (0.2, 0.4, 0.6), intensity 0.4.
  const Case cases[] = {
      {"no inputs: opaque white", false, false, false, AColor(1, 1, 1, 1), Vector(0, 0, 0)},
      {"no mask: the texture", true, false, false, AColor(0.8f, 0.4f, 0.2f, 0.5f), Vector(1, 2, 3)},
      {"mask on white", false, true, false, AColor(0.4f, 0.4f, 0.4f, 0.4f), Vector(0, 0, 0)},
      {"inverted mask on white: 0.6, alpha included", false, true, true, AColor(0.6f, 0.6f, 0.6f, 0.6f),
       Vector(0, 0, 0)},
      {"mask on the texture", true, true, false, AColor(0.32f, 0.16f, 0.08f, 0.2f), Vector(0.4f, 0.8f, 1.2f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    Params params = {{"invert_mask", B(c.invert)}};
    if (c.texture) {
      TextureRig::Texture& t = rig.make("TestCommonTexture",
                                        {{"raw_color", C(0.8f, 0.4f, 0.2f)}, {"raw_alpha", F(0.5)}, {"raw_bump", V(1, 2, 3)}});
      params.push_back({"texture", P(t.plugin)});
    }
    if (c.mask) {
      // The mean of the three channels is 0.4, or 1 - 0.4 = 0.6 when inverted. That one number
      // scales all channels, so the coloured mask leaves no tint: on white it gives 0.4
      // everywhere, and on the texture red becomes 0.8 * 0.4 = 0.32.
      TextureRig::Texture& m = rig.make("TestCommonTexture", {{"raw_color", C(0.2f, 0.4f, 0.6f)}});
      params.push_back({"mask", P(m.plugin)});
    }
    TextureRig::Texture& mask = rig.make(texMax(), "TexMaskMax", params);
    ASSERT_NE(mask.plugin, nullptr);
    rig.begin();
    expectColor(mask.color()->getTexColor(rig.next()), c.want, 1e-6f);
    expectVector(mask.color()->getTexBump(rig.next()), c.bump, 1e-6f);
  }
}

TEST(TexMaskMax, Ranges) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    bool invert;
    float lo, hi;
  };
  // The texture spans 0 to 1, so the low end is 0 in both rows and the high end is the mask's
  // largest factor. Inverting swaps the mask's ends: 1 - 0.3 = 0.7 and 1 - 0.1 = 0.9.
  const Case cases[] = {{"mask in [0.1, 0.3]", false, 0, 0.3f}, {"inverted: [0.7, 0.9]", true, 0, 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    TextureRig::Texture& t = rig.make("TestCommonTexture", {{"raw_min", AC(0, 0, 0, 0)}, {"raw_max", AC(1, 1, 1, 1)}});
    // The mask's alpha is fixed at 1, yet the expected alpha range ends at 0.3 or 0.9: only its
    // colour range counts.
    TextureRig::Texture& m =
        rig.make("TestCommonTexture", {{"raw_min", AC(0.1f, 0.1f, 0.1f, 1)}, {"raw_max", AC(0.3f, 0.3f, 0.3f, 1)}});
    TextureRig::Texture& mask =
        rig.make(texMax(), "TexMaskMax", {{"texture", P(t.plugin)}, {"mask", P(m.plugin)}, {"invert_mask", B(c.invert)}});
    rig.begin();
    AColor lo, hi;
    mask.color()->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(c.lo, c.lo, c.lo, c.lo));
    expectColor(hi, AColor(c.hi, c.hi, c.hi, c.hi));
  }
  // With no inputs the range shrinks to the single value white, which matches the colour such a
  // mask returns.
  TextureRig rig;
  TextureRig::Texture& bare = rig.make(texMax(), "TexMaskMax");
  rig.begin();
  AColor lo, hi;
  bare.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(1, 1, 1, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
}

TEST(TexMix, AmountAndTransitionCurve) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    bool map;
    float v;  // the mix map's grey
    Params params;
    // The expected weight of color2, from 0 for color1 alone to 1 for color2 alone.
    float blend;
  };
  // With the curve on, the map's intensity v becomes t = (v - lower) / (upper - lower) and then
  // t²(3 - 2t). The rows that set no limits rely on the defaults 0.3 and 0.7: 0.4 gives t = 0.25
  // and 0.0625 * 2.5 = 0.15625. Equal limits make a step that is already 1 at the limit itself, so
  // there must be no division by their zero distance. A mix_amount above 1 is held at 1.
  const Case cases[] = {
      {"no map: mix_amount", false, 0, {{"mix_amount", F(0.25)}}, 0.25f},
      {"no map, mix_amount 1.5: color2 alone", false, 0, {{"mix_amount", F(1.5)}}, 1},
      {"the map's intensity", true, 0.4f, {}, 0.4f},
      {"curve at 0.5", true, 0.5f, {{"use_curve", I(1)}}, 0.5f},
      {"curve at the lower limit", true, 0.3f, {{"use_curve", I(1)}}, 0},
      {"curve at the upper limit", true, 0.7f, {{"use_curve", I(1)}}, 1},
      {"curve at 0.4", true, 0.4f, {{"use_curve", I(1)}}, 0.15625f},
      {"equal limits, at them", true, 0.5f,
       {{"use_curve", I(1)}, {"transition_lower", F(0.5)}, {"transition_upper", F(0.5)}}, 1},
      {"equal limits, just below", true, 0.49f,
       {{"use_curve", I(1)}, {"transition_lower", F(0.5)}, {"transition_upper", F(0.5)}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    // color1 black, color2 (1, 0.5, 0.25, 1): the result's red is the blend.
    TextureRig::Texture& c2 = rig.make("TestCommonTexture", {{"raw_color", C(1, 0.5f, 0.25f)}});
    Params params = c.params;
    // color1 is given as a plain colour and color2 as a plug-in, so the blend also covers both
    // ways of setting an input.
    params.push_back({"color1", AC(0, 0, 0, 1)});
    params.push_back({"color2", P(c2.plugin)});
    if (c.map) {
      TextureRig::Texture& m = rig.make("TestCommonTexture", {{"raw_color", C(c.v, c.v, c.v)}});
      params.push_back({"mix_map", P(m.plugin)});
    }
    TextureRig::Texture& mix = rig.make(texMax(), "TexMix", params);
    ASSERT_NE(mix.plugin, nullptr);
    rig.begin();
    const AColor got = mix.color()->getTexColor(rig.next());
    EXPECT_NEAR(got.color.r, c.blend, 1e-6f);
    // Green in color2 is 0.5, so it must follow the blend at half size; alpha stays 1 because both
    // ends have 1.
    EXPECT_NEAR(got.color.g, 0.5f * c.blend, 1e-6f);
    EXPECT_NEAR(got.alpha, 1, 1e-6f);
  }
}

// The descriptor lists the inputs in the order color1, color2, mix_map, then the mix itself with
// its transition limits.
TEST(TexMix, RealTimeTexts) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(rtTestTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    const char* target;
    bool color1, mixMap;
    int answer;
    const char* text;
  };
  // Fills the line up to twelve values after the three that are written out.
  const char* zeros = ",0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n";
  // The three subtex lines stay even with no inputs, so each input keeps its place in the text.
  // These strings are named variables because the table keeps only their c_str() pointers, which
  // would dangle if they came from temporaries.
  const std::string plain = std::string("subtex\nsubtex\nsubtex\nbitmap -984\nuvw_transform 0.300000,0.700000,1.000000") + zeros;
  const std::string both = std::string("color 0.5 0.5 0.5 1.0\nsubtex\nsubtex\ncolor 0.2 0.2 0.2 1.0\nsubtex\nbitmap -984\n"
                                       "uvw_transform 0.300000,0.700000,1.000000") + zeros;
  const Case cases[] = {
      {"parameter list", "ParamList", false, false, 1, "color1\ncolor2\nmix_map\n"},
      {"descriptor without inputs", "MaterialDescriptor", false, false, 1, plain.c_str()},
      {"descriptor with color1 and mix_map", "MaterialDescriptor", true, true, 1, both.c_str()},
      {"OpenCL", "OCL", true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    // Set for all rows, including those without a mix_map, so the expected uvw_transform line is
    // the same in both descriptor texts.
    Params params = {{"use_curve", I(1)}};
    if (c.color1) {
      TextureRig::Texture& t = rig.make(rtTestTextures(), "TestRTTexture", {{"invert_alpha", B(false)}});
      params.push_back({"color1", P(t.plugin)});
    }
    if (c.mixMap) {
      // Its grey of 0.2 differs from the 0.5 that the color1 texture writes, so the text shows
      // which input landed in which place.
      TextureRig::Texture& t =
          rig.make(rtTestTextures(), "TestRTTexture", {{"invert_alpha", B(false)}, {"raw_color", C(0.2f, 0.2f, 0.2f)}});
      params.push_back({"mix_map", P(t.plugin)});
    }
    TextureRig::Texture& mix = rig.make(texMax(), "TexMix", params);
    rig.begin();
    auto* rt = static_cast<RTTexInterface*>(mix.plugin->getInterface(EXT_RTTEX));
    ASSERT_NE(rt, nullptr);
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource("color", "", c.target, s, nullptr), c.answer);
    EXPECT_EQ(s.getText(), c.text);
  }
}

}  // namespace
