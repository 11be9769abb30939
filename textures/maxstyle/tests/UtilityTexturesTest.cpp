// TexOutput, TexNormalMapFlip, TexCombineFloat, TexCombineColor,
// TexCombineColorLightMtl, TexRGBTintMax, TexRGBMultiplyMax,
// TexFloatToColor, TexColorToFloat and TexMaxGamma through the loaded
// library: tables of values through texprobe, worked by hand; what is
// never evaluated; ranges and bumps.
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "platform/testing/TexProbeTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace textest;

namespace {

// Builds one JSON object of a plug-in list. The params text goes between the braces as it stands,
// so callers write their own quotes and commas, and an empty string leaves every parameter unset.
// Nothing is escaped, and no separator follows the object: callers that list two plug-ins put the
// comma between them, or take it from input().
std::string utilityPlugin(const std::string& type, const std::string& name, const std::string& params) {
  return "{\"type\": \"" + type + "\", \"name\": \"" + name + "\", \"params\": {" + params + "}}";
}
// A test texture of that raw colour and alpha, with a bump, named `name`.
std::string input(const char* name, float r, float g, float b, float a) {
  // The result ends in a comma and a space, so another plug-in must follow it in the list.
  // std::to_string writes six decimals, which turns 0.2f into 0.200000 and would turn anything
  // below half a millionth into 0. The three bump components differ, so a row that expects (2, 4,
  // 6) or (-1, -2, -3) shows both the factor and the order of the axes.
  return utilityPlugin("TestCommonTexture", name,
                "\"raw_color\": [" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) +
                    "], \"raw_alpha\": " + std::to_string(a) + ", \"raw_bump\": [1, 2, 3]") +
         ", ";
}

// A row holds a label, the plug-in list, what to probe, the expected numbers and, in some rows, a
// tolerance. The probe text is the name of the texture under test, with -bump before it where the
// bump vector is wanted instead of the colour or float. Texture parameters refer to another
// plug-in of the same list as @name.
TEST(OutputAndCombiningTextures, ValuesThroughTexprobe) {
  // The channels differ so that a swap or a flip shows. Inverting gives (0.8, 0.3, 0) and takes
  // alpha 1 to 0 as well. Flip red with swap expects (0.7, 0.8): red is flipped to 0.8 first and
  // then changes places with green; swapping first would give (0.3, 0.2).
  const std::string in = input("in", 0.2f, 0.7f, 1, 1);
  // Combine float is intensity * m + value * (1 - m): 1.5 * 0.5 + 0.2 * 0.5 = 0.85, or 0.6 once
  // the intensity is clamped to 1. Combine colour is t * m + C * (1 - a * m) with alpha a held to
  // 1: 0.2 * 0.5 + 0.5 * 0.5 = 0.35, while alpha 0 leaves the full sum. The light-material form is
  // (t * a + C * (1 - a)) * k with a unclamped: 0.2 * 1.5 - 0.1 * 0.5 = 0.25. Without a texture,
  // combine colour inverts and scales alpha too, and 1 - 1.5 is cut to 0.
  runProbeTable({
      {"TexOutput without texmap: white through the modifiers",
       utilityPlugin("TexOutput", "o", "\"color_mult\": [0.5, 0.5, 0.5, 1]"), "o", {0.5, 0.5, 0.5, 1}},
      {"TexOutput: texmap through the modifiers", in + utilityPlugin("TexOutput", "o", "\"texmap\": \"@in\", \"invert\": true"),
       "o", {0.8, 0.3, 0, 0}},
      {"TexOutput: the bump times bump_amount", in + utilityPlugin("TexOutput", "o", "\"texmap\": \"@in\", \"bump_amount\": 2"),
       "-bump o", {2, 4, 6}},
      {"flip red and swap", in + utilityPlugin("TexNormalMapFlip", "n", "\"texmap\": \"@in\", \"flip_red\": true, "
                                                               "\"swap_redgreen\": true"),
       "n", {0.7, 0.8, 1, 1}},
      {"flip green", in + utilityPlugin("TexNormalMapFlip", "n", "\"texmap\": \"@in\", \"flip_green\": true"), "n",
       {0.2, 0.3, 1, 1}},
      {"the normal map without texmap", utilityPlugin("TexNormalMapFlip", "n", ""), "n", {0.5, 0.5, 1, 1}},
      {"the normal map has no bump", in + utilityPlugin("TexNormalMapFlip", "n", "\"texmap\": \"@in\""), "-bump n",
       {0, 0, 0}},
      {"combine float: intensity 1.5, multiplier 0.5, value 0.2",
       input("in", 1.5f, 1.5f, 1.5f, 1) +
           utilityPlugin("TexCombineFloat", "f", "\"texture\": \"@in\", \"texture_multiplier\": 0.5, \"value\": 0.2"),
       "f", {0.85}},
      {"combine float, clamped", input("in", 1.5f, 1.5f, 1.5f, 1) +
                                     utilityPlugin("TexCombineFloat", "f", "\"texture\": \"@in\", \"texture_multiplier\": "
                                                                    "0.5, \"value\": 0.2, \"texture_clamp\": true"),
       "f", {0.6}},
      {"combine float, a negative intensity counts as 0",
       input("in", -1, -0.5f, 0, 1) +
           utilityPlugin("TexCombineFloat", "f", "\"texture\": \"@in\", \"texture_multiplier\": 0.5, \"value\": 0.2"),
       "f", {0.1}},
      {"combine float without a texture", utilityPlugin("TexCombineFloat", "f", "\"value\": 0.2"), "f", {0.2}},
      {"combine float: the bump times the multiplier",
       in + utilityPlugin("TexCombineFloat", "f", "\"texture\": \"@in\", \"texture_multiplier\": 0.5"), "-bump f",
       {0.5, 1, 1.5}},
      {"combine colour: alpha 2 weighs as 1",
       input("in", 0.2f, 0.4f, 0.6f, 2) +
           utilityPlugin("TexCombineColor", "c", "\"texture\": \"@in\", \"color\": [0.5, 0.5, 0.5], \"texture_multiplier\": "
                                          "0.5"),
       "c", {0.35, 0.45, 0.55, 1}},
      {"combine colour: alpha 0 adds", input("in", 0.2f, 0.4f, 0.6f, 0) +
                                           utilityPlugin("TexCombineColor", "c", "\"texture\": \"@in\", \"color\": [0.1, "
                                                                          "0.2, 0.3]"),
       "c", {0.3, 0.6, 0.9, 1}},
      {"combine colour: inverted and scaled",
       input("in", 0.2f, 0.4f, 0.6f, 1) +
           utilityPlugin("TexCombineColor", "c", "\"texture\": \"@in\", \"color\": [0.5, 0.5, 0.5], \"result_invert\": true, "
                                          "\"result_multiplier\": 2"),
       "c", {1.6, 1.2, 0.8, 1}},
      {"combine colour without a texture, inverted: alpha 0, both scaled",
       utilityPlugin("TexCombineColor", "c", "\"color\": [0.25, 1.5, 0.5], \"result_invert\": true, \"result_multiplier\": 2"),
       "c", {1.5, 0, 1, 0}},
      {"combine colour, multiplier 0: the constant",
       in + utilityPlugin("TexCombineColor", "c", "\"texture\": \"@in\", \"color\": [0.25, 0.5, 0.75], "
                                           "\"texture_multiplier\": 0, \"result_multiplier\": 2"),
       "c", {0.5, 1, 1.5, 2}},
      {"combine colour: the bump negated and scaled",
       in + utilityPlugin("TexCombineColor", "c", "\"texture\": \"@in\", \"texture_multiplier\": 0.5, \"result_invert\": "
                                           "true, \"result_multiplier\": 2"),
       "-bump c", {-1, -2, -3}},
      {"light-material combine, alpha 0: C k",
       input("in", 0.2f, 0.4f, 0.6f, 0) +
           utilityPlugin("TexCombineColorLightMtl", "l", "\"texture\": \"@in\", \"color\": [0.1, 0.2, 0.3], "
                                                  "\"result_multiplier\": 2"),
       "l", {0.2, 0.4, 0.6, 1}},
      {"light-material combine, alpha 1: t k",
       input("in", 0.2f, 0.4f, 0.6f, 1) +
           utilityPlugin("TexCombineColorLightMtl", "l", "\"texture\": \"@in\", \"color\": [0.1, 0.2, 0.3], "
                                                  "\"result_multiplier\": 2"),
       "l", {0.4, 0.8, 1.2, 1}},
      {"light-material combine, alpha 1.5 is not clamped",
       input("in", 0.2f, 0.4f, 0.6f, 1.5f) +
           utilityPlugin("TexCombineColorLightMtl", "l", "\"texture\": \"@in\", \"color\": [0.1, 0.2, 0.3]"),
       "l", {0.25, 0.5, 0.75, 1}},
      {"light-material combine without a texture", utilityPlugin("TexCombineColorLightMtl", "l", "\"color\": [0.1, 0.2, "
                                                                                          "0.3], \"result_multiplier\": 3"),
       "l", {0.3, 0.6, 0.9, 1}},
  });
}

TEST(TintMultiplyConversionAndGamma, ValuesThroughTexprobe) {
  // Alpha 0.5 differs from the opaque 1 that some of these textures put out, so the rows tell a
  // kept alpha from a replaced one.
  const std::string in = input("in", 0.2f, 0.4f, 0.6f, 0.5f);
  // Gamma raises to 1 / gamma, 0.5 to the power 1 / 2.2 being 0.72974, and sends negatives to 0.
  // Close to gamma 1 the power is skipped, so -0.2 survives and becomes -0.4 with multiplier 2.
  // The sRGB row goes the other way, from encoded to linear: 0.04 and -0.1 lie on the straight
  // part and are divided by 12.92, while 0.5 takes the curve to 0.21404. The wider tolerance of
  // 1e-5 allows for expected values rounded to about five digits.
  runProbeTable({
      {"tint defaults: the texture", in + utilityPlugin("TexRGBTintMax", "t", "\"texture\": \"@in\""), "t",
       {0.2, 0.4, 0.6, 0.5}},
      {"tint defaults without a texture", utilityPlugin("TexRGBTintMax", "t", ""), "t", {1, 1, 1, 1}},
      {"tint: red and blue swapped", in + utilityPlugin("TexRGBTintMax", "t", "\"texture\": \"@in\", \"red\": [0, 0, 1], "
                                                                     "\"blue\": [1, 0, 0]"),
       "t", {0.6, 0.4, 0.2, 0.5}},
      {"tint: mixed colours", in + utilityPlugin("TexRGBTintMax", "t", "\"texture\": \"@in\", \"red\": [1, 1, 0], "
                                                              "\"green\": [0, 0.5, 0], \"blue\": [0, 0, 2]"),
       "t", {0.2, 0.4, 1.2, 0.5}},
      {"multiply: only color_b, mode 2", in + utilityPlugin("TexRGBMultiplyMax", "m", "\"color_b\": \"@in\""), "m",
       {0.2, 0.4, 0.6, 0.5}},
      {"multiply: only color_b, mode 0", in + utilityPlugin("TexRGBMultiplyMax", "m", "\"color_b\": \"@in\", \"alpha_mode\": 0"),
       "m", {0.2, 0.4, 0.6, 1}},
      {"multiply: both, mode 1", in + input("b", 0.5f, 2, 1, 0.25f) +
                                     utilityPlugin("TexRGBMultiplyMax", "m", "\"color_a\": \"@in\", \"color_b\": \"@b\", "
                                                                      "\"alpha_mode\": 1"),
       "m", {0.1, 0.8, 0.6, 0.25}},
      {"multiply: mode 7 takes the product", in + input("b", 0.5f, 2, 1, 0.25f) +
                                                 utilityPlugin("TexRGBMultiplyMax", "m", "\"color_a\": \"@in\", \"color_b\": "
                                                                                  "\"@b\", \"alpha_mode\": 7"),
       "m", {0.1, 0.8, 0.6, 0.125}},
      {"multiply: the product rule", input("a", 0.5f, 0.5f, 0.5f, 1) + input("b", 0.25f, 0.25f, 0.25f, 1) +
                                         utilityPlugin("TexRGBMultiplyMax", "m", "\"color_a\": \"@a\", \"color_b\": \"@b\""),
       "-bump m", {0.75, 1.5, 2.25}},
      {"float to colour", utilityPlugin("TexCombineFloat", "f", "\"value\": 0.3") + ", " +
                              utilityPlugin("TexFloatToColor", "c", "\"input\": \"@f\""),
       "c", {0.3, 0.3, 0.3, 1}},
      {"float to colour: a plain number", utilityPlugin("TexFloatToColor", "c", "\"input\": 0.7"), "c", {0.7, 0.7, 0.7, 1}},
      {"float to colour without input: opaque black", utilityPlugin("TexFloatToColor", "c", ""), "c", {0, 0, 0, 1}},
      {"float to colour: out_alpha", in + utilityPlugin("TexFloatToColor", "c", "\"input\": \"@in::out_alpha\""), "c",
       {0.5, 0.5, 0.5, 1}},
      {"colour to float", input("in", 0.3f, 0.6f, 0.9f, 1) + utilityPlugin("TexColorToFloat", "f", "\"input\": \"@in\""), "f",
       {0.6}},
      {"colour to float: a plain number counts as unset", utilityPlugin("TexColorToFloat", "f", "\"input\": 0.7"), "f", {0}},
      {"colour to float: a float texture has no colour part",
       utilityPlugin("TexCombineFloat", "g", "\"value\": 0.3") + ", " + utilityPlugin("TexColorToFloat", "f", "\"input\": \"@g\""),
       "f", {0}},
      {"colour to float: a UVW generator has no colour part",
       utilityPlugin("UVWGenObjectBBox", "g", "") + ", " + utilityPlugin("TexColorToFloat", "f", "\"input\": \"@g\""), "f", {0}},
      {"colour to float: the bump", in + utilityPlugin("TexColorToFloat", "f", "\"input\": \"@in\""), "-bump f", {1, 2, 3}},
      {"gamma 2.2", input("in", 0.5f, -0.2f, 1, 0.5f) +
                        utilityPlugin("TexMaxGamma", "g", "\"input\": \"@in\", \"color_space\": 1, \"gamma\": 2.2"),
       "g", {0.72974, 0, 1, 0.5}, 1e-5},
      {"gamma within 1e-6 of 1: only multiplied",
       input("in", 0.5f, -0.2f, 1, 0.5f) +
           utilityPlugin("TexMaxGamma", "g", "\"input\": \"@in\", \"color_space\": 1, \"gamma\": 1.0000005, "
                                      "\"multiplier\": 2"),
       "g", {1, -0.4, 2, 0.5}, 1e-6},
      {"sRGB", input("in", 0.04f, 0.5f, -0.1f, 0.5f) +
                   utilityPlugin("TexMaxGamma", "g", "\"input\": \"@in\", \"color_space\": 2"),
       "g", {0.0030960, 0.21404, -0.1 / 12.92, 0.5}, 1e-5},
      {"multiplier 2, linear: the alpha kept", in + utilityPlugin("TexMaxGamma", "g", "\"input\": \"@in\", \"multiplier\": 2"),
       "g", {0.4, 0.8, 1.2, 0.5}},
      {"an unknown colour space is linear",
       in + utilityPlugin("TexMaxGamma", "g", "\"input\": \"@in\", \"color_space\": 5, \"gamma\": 2.2"), "g",
       {0.2, 0.4, 0.6, 0.5}},
      {"gamma without input", utilityPlugin("TexMaxGamma", "g", ""), "g", {0, 0, 0, 0}},
      {"gamma has no bump", in + utilityPlugin("TexMaxGamma", "g", "\"input\": \"@in\""), "-bump g", {0, 0, 0}},
  });
}

// Ranges: each texture's bounds for an input of range [L, H].
TEST(UtilityTextures, Ranges) {
  // Both libraries have to be loaded before a rig makes plug-ins from them. ASSERT leaves the test
  // at once, so no case runs without its library, and the loader's message is printed with the
  // failure.
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    const char* type;
    const char* input;   // the parameter the input texture is given to, or null
    // Holds only the plain settings; the loop adds the texture connections, since those need
    // plug-ins that exist only once the rig has made them.
    Params params;
    // Combine colour is linear in t and in alpha taken singly, so its extremes lie at corners of
    // the two ranges. With C = m = 0.5 and alpha clamped to [0.25, 1], red runs from -0.5 + 0.5 *
    // 0.5 = -0.25 to 0.5 + 0.5 * 0.875 = 0.9375. The light-material row keeps alpha up to 2, which
    // weighs C by -1: red runs from -2 - 0.5 = -2.5 to 2 - 0.5 = 1.5.
    AColor lo, hi;
    // A negative end makes the order of the products matter: [-1, 1] times [2, 3] has its lowest
    // value at -1 * 3 = -3, not at the product of the two low ends, -2.
    const char* second = nullptr;  // the parameter a texture of range [2, 3] is given to
    // Has an effect only where input is set. The detour reduces the colour range to one float
    // range, from the lowest channel, -1, to the highest, 2, which the texture under test then
    // spreads over r, g and b with alpha 1.
    bool asFloat = false;          // the input through TexColorToFloat
  };
  // The input: r in [-1, 1], g in [0.2, 0.6], b in [0.5, 2], alpha in [0.25, 2].
  const Case cases[] = {
      {"normal map: the texture's", "TexNormalMapFlip", "texmap", {}, AColor(-1, 0.2f, 0.5f, 0.25f),
       AColor(1, 0.6f, 2, 2)},
      {"output without texmap: white", "TexOutput", nullptr, {}, AColor(1, 1, 1, 1), AColor(1, 1, 1, 1)},
      {"combine colour: the corners, alpha clamped", "TexCombineColor", "texture",
       {{"color", C(0.5f, 0.5f, 0.5f)}, {"texture_multiplier", F(0.5)}}, AColor(-0.25f, 0.35f, 0.5f, 1),
       AColor(0.9375f, 0.7375f, 1.4375f, 1)},
      {"combine colour without a texture", "TexCombineColor", nullptr,
       {{"color", C(0.25f, 0.5f, 0.75f)}, {"result_multiplier", F(2)}}, AColor(0.5f, 1, 1.5f, 2),
       AColor(0.5f, 1, 1.5f, 2)},
      {"light-material combine: the corners, alpha not clamped", "TexCombineColorLightMtl", "texture",
       {{"color", C(0.5f, 0.5f, 0.5f)}}, AColor(-2.5f, -0.1f, 0.5f, 1), AColor(1.5f, 0.7f, 3.5f, 1)},
      {"tint: red and blue swapped", "TexRGBTintMax", "texture", {{"red", C(0, 0, 1)}, {"blue", C(1, 0, 0)}},
       AColor(0.5f, 0.2f, -1, 0.25f), AColor(2, 0.6f, 1, 2)},
      {"tint without a texture: the colours' sums", "TexRGBTintMax", nullptr, {{"red", C(1, 1, 0)}}, AColor(1, 2, 1, 1),
       AColor(1, 2, 1, 1)},
      {"multiply by [2, 3]: [-3, 3] in red", "TexRGBMultiplyMax", "color_a", {}, AColor(-3, 0.4f, 1, 0.25f),
       AColor(3, 1.8f, 6, 2), "color_b"},
      {"multiply, alpha from color_b", "TexRGBMultiplyMax", "color_a", {{"alpha_mode", I(1)}},
       AColor(-3, 0.4f, 1, 1), AColor(3, 1.8f, 6, 1), "color_b"},
      {"multiply without inputs: white", "TexRGBMultiplyMax", nullptr, {}, AColor(1, 1, 1, 1), AColor(1, 1, 1, 1)},
      {"inverse gamma 0.5: squares, negatives to 0", "TexMaxGamma", "input", {{"color_space", I(1)}, {"gamma", F(0.5)}},
       AColor(0, 0.04f, 0.25f, 0.25f), AColor(1, 0.36f, 4, 2)},
      {"float to colour of colour to float", "TexFloatToColor", "input", {}, AColor(-1, -1, -1, 1), AColor(2, 2, 2, 1),
       nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A rig of its own for each case keeps plug-ins and render state from reaching the next one.
    TextureRig rig;
    // Made in every case, but connected only where the case names a parameter for it; the others
    // show the range of a texture whose input is unset.
    TextureRig::Texture& in =
        rig.make("TestCommonTexture", {{"raw_min", AC(-1, 0.2f, 0.5f, 0.25f)}, {"raw_max", AC(1, 0.6f, 2, 2)}});
    // A copy, because the table is const and the connections are appended below.
    Params params = c.params;
    if (c.input) {
      PluginBase* source = in.plugin;
      // The converter is put between the input and the texture under test, so what gets connected
      // is the converter's plug-in.
      if (c.asFloat) source = rig.make(texMax(), "TexColorToFloat", {{"input", P(in.plugin)}}).plugin;
      params.push_back({c.input, P(source)});
    }
    if (c.second) {
      TextureRig::Texture& b =
          rig.make("TestCommonTexture", {{"raw_min", AC(2, 2, 2, 1)}, {"raw_max", AC(3, 3, 3, 1)}});
      params.push_back({c.second, P(b.plugin)});
    }
    // Made last, since its parameters carry pointers to the plug-ins made above.
    TextureRig::Texture& t = rig.make(texMax(), c.type, params);
    ASSERT_NE(t.plugin, nullptr);
    // The bounds are asked for after the render has begun, when all textures are made and
    // connected.
    rig.begin();
    AColor lo, hi;
    t.color()->getTexColorBounds(lo, hi);
    expectColor(lo, c.lo, 1e-5f);
    expectColor(hi, c.hi, 1e-5f);
  }
}

// The table checks float bounds; the block after it checks that a multiplier of 0 skips the input
// texture altogether, which the resulting value alone could not show.
TEST(UtilityTextures, FloatRangesAndWhatIsNotEvaluated) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    const char* type;
    Params params;
    // Combine float counts negative intensities as 0 in its range too: the low end is 0 * 0.5 +
    // 0.1 = 0.1, not -0.4, and the high end is 2 * 0.5 + 0.1 = 1.1, or 0.6 when clamped to 1.
    // Multiplier -1 maps 0 and 2 to 0 and -2, so the ends must be exchanged to keep lo below hi.
    // Colour to float does not cut at 0 and keeps -1.
    float lo, hi;
  };
  const Case cases[] = {
      {"combine float: [-1, 2] blended with 0.2 by 0.5", "TexCombineFloat",
       {{"value", F(0.2)}, {"texture_multiplier", F(0.5)}}, 0.1f, 1.1f},
      {"combine float, clamped", "TexCombineFloat", {{"value", F(0.2)}, {"texture_multiplier", F(0.5)},
                                                     {"texture_clamp", B(true)}}, 0.1f, 0.6f},
      {"combine float, multiplier -1 turns the ends round", "TexCombineFloat",
       {{"value", F(0)}, {"texture_multiplier", F(-1)}}, -2, 0},
      {"colour to float: min of the low end, max of the high end", "TexColorToFloat", {}, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    TextureRig::Texture& in =
        rig.make("TestCommonTexture", {{"raw_min", AC(-1, 0.2f, 0.5f, 0)}, {"raw_max", AC(1, 0.6f, 2, 1)}});
    Params params = c.params;
    // The converter names its texture parameter differently from TexCombineFloat. Building a
    // std::string makes the comparison one of text, not of pointers.
    params.push_back({std::string(c.type) == "TexColorToFloat" ? "input" : "texture", P(in.plugin)});
    TextureRig::Texture& t = rig.make(texMax(), c.type, params);
    rig.begin();
    // 7 lies outside every expected range, so bounds that were never written fail the checks.
    float lo = 7, hi = 7;
    // The static_cast relies on the id asked for: EXT_TEXTURE_FLOAT has to be answered with a
    // TextureFloatInterface.
    static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloatBounds(lo, hi);
    EXPECT_NEAR(lo, c.lo, 1e-6f);
    EXPECT_NEAR(hi, c.hi, 1e-6f);
  }
  {
    SCOPED_TRACE("combine float, multiplier 0: the value, the texture never evaluated");
    TextureRig rig;
    // This reference is read again at the end of the block, so making the second texture must
    // leave it valid.
    TextureRig::Texture& in = rig.make("TestCommonTexture", {{"raw_color", C(1, 1, 1)}, {"raw_bump", V(1, 1, 1)}});
    TextureRig::Texture& t = rig.make(texMax(), "TexCombineFloat",
                                      {{"value", F(0.2)}, {"texture", P(in.plugin)}, {"texture_multiplier", F(0)}});
    rig.begin();
    auto* f = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
    // With multiplier 0 the blend is 0.2 * (1 - 0), the plain value.
    EXPECT_FLOAT_EQ(f->getTexFloat(rig.next()), 0.2f);
    expectVector(f->getTexBump(rig.next()), Vector(0, 0, 0));
    // Evaluating the input and multiplying by 0 would give the same value and the same zero bump,
    // so only the input's own evaluations output, still 0 after both calls, proves that it was
    // left alone.
    EXPECT_EQ(in.output<TextureFloatInterface>("evaluations")->getTexFloat(rig.rc), 0.0f);
  }
}

}  // namespace
