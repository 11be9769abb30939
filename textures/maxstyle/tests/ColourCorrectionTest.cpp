// ColorCorrection, ColorTextureToMono and ColorCorrect through the loaded
// library: tables of values through texprobe, worked by hand; the HSL and
// HSV stages against the textbook conversions written here; what is never
// evaluated, and the ranges.
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "platform/testing/TexProbeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace textest;

namespace {

// One JSON object for the scene text. The parameters are pasted in as they are, so the caller
// writes the quotes, brackets and commas; an empty string gives an empty parameter object.
std::string plugin(const std::string& type, const std::string& name, const std::string& params) {
  return "{\"type\": \"" + type + "\", \"name\": \"" + name + "\", \"params\": {" + params + "}}";
}
// A test texture of that raw colour and alpha, named "in".
std::string input(float r, float g, float b, float a) {
  // The text ends in a comma and a space, so the next plug-in can be appended directly. The name
  // is fixed, so a scene can hold one such input, and it is referred to as "@in" or, for a single
  // output, "@in::out_alpha".
  return plugin("TestCommonTexture", "in",
                "\"raw_color\": [" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) +
                    "], \"raw_alpha\": " + std::to_string(a)) +
         ", ";
}

// Each row holds a label, the scene, the name of the plug-in to probe, the expected components
// and, where needed, a tolerance. The looser 1e-5 allows for the rounding of the trip through HSL.
TEST(ColorCorrection, ValuesThroughTexprobe) {
  auto cc = [](const std::string& params) { return plugin("ColorCorrection", "cc", params); };
  // The four components differ, so a swapped channel shows. The codes for inverse red, mono,
  // inverse alpha and red give 1 - 0.2 = 0.8, the mean 0.4, 1 - 0.5 = 0.5 and 0.2.
  const std::string src = "\"source_color\": [0.2, 0.4, 0.6, 0.5]";
  // A grey has no saturation, so only the lightness moves. In the standard mode contrast turns
  // about 0.5: (0.25 - 0.5) * 2 + 0.5 + 0.1 = 0.1. In the advanced mode contrast is an exponent of
  // 1 / contrast: 0.25 to the power 1/2 is 0.5.
  const std::string grey = "\"source_color\": [0.25, 0.25, 0.25, 1]";
  // The hue is wrapped by a single step: 900 - 360 = 540 is still outside the circle, and the
  // result is black. The colour (1.5, 0.2, 0.2) has lightness 0.85 and a saturation of 1.3 / 0.3,
  // which is cut to 1; the chroma is then 0.3 and the result (1, 0.7, 0.7). Alpha is not clamped,
  // so 1.7 comes through.
  runProbeTable({
      {"defaults: HSL and back", cc(src), "cc", {0.2, 0.4, 0.6, 0.5}, 1e-5},
      {"a connected texture replaces source_color", input(0.3f, 0.6f, 0.9f, 0.4f) + cc(src + ", \"texture_map\": \"@in\""),
       "cc", {0.3, 0.6, 0.9, 0.4}, 1e-5},
      {"rewire code 10 gives 0", cc(src + ", \"rewire_red\": 10"), "cc", {0, 0.4, 0.6, 0.5}, 1e-5},
      {"rewire code 11 gives 0", cc(src + ", \"rewire_red\": 11"), "cc", {0, 0.4, 0.6, 0.5}, 1e-5},
      {"alpha code 9 gives 1", cc(src + ", \"rewire_alpha\": 9"), "cc", {0.2, 0.4, 0.6, 1}, 1e-5},
      {"inverse, mono and inverse alpha codes",
       cc(src + ", \"rewire_red\": 4, \"rewire_green\": 8, \"rewire_blue\": 7, \"rewire_alpha\": 0"), "cc",
       {0.8, 0.4, 0.5, 0.2}, 1e-5},
      {"grey, saturation 0.5, hue 120: green", cc("\"source_color\": [0.5, 0.5, 0.5, 1], \"saturation\": 0.5, "
                                                 "\"hue_shift\": 120"),
       "cc", {0.25, 0.75, 0.25, 1}, 1e-5},
      {"tint strength 1: the tint's hue", cc("\"source_color\": [1, 0, 0, 1], \"hue_tint\": [0, 0, 1, 1], "
                                             "\"tint_strength\": 1"),
       "cc", {0, 0, 1, 1}, 1e-5},
      {"a black tint is hue 0", cc("\"source_color\": [0, 1, 0, 1], \"tint_strength\": 1"), "cc", {1, 0, 0, 1}, 1e-5},
      {"red shifted by 900: one wrap step, black", cc("\"source_color\": [1, 0, 0, 1], \"hue_shift\": 900"), "cc",
       {0, 0, 0, 1}, 1e-5},
      {"standard lightness: contrast 2, brightness 0.1", cc(grey + ", \"contrast\": 2, \"brightness\": 0.1"), "cc",
       {0.1, 0.1, 0.1, 1}, 1e-5},
      {"advanced, contrast 2, base 1: the square root", cc(grey + ", \"lightness_mode\": 1, \"adv_contrast\": 2"),
       "cc", {0.5, 0.5, 0.5, 1}, 1e-5},
      {"lightness_mode 2 is advanced", cc(grey + ", \"lightness_mode\": 2, \"adv_contrast\": 2"), "cc",
       {0.5, 0.5, 0.5, 1}, 1e-5},
      {"advanced: multiplier, base and offset", cc(grey + ", \"lightness_mode\": 1, \"adv_brightness\": 2, "
                                                 "\"adv_contrast\": 0.5, \"adv_base\": 2, \"adv_offset\": 0.1"),
       "cc", {0.225, 0.225, 0.225, 1}, 1e-5},
      {"advanced: the red component once more", cc(grey + ", \"lightness_mode\": 1, \"adv_use_red\": true, "
                                                   "\"adv_rgb_brightness\": [2, 3, 3]"),
       "cc", {0.5, 0.25, 0.25, 1}, 1e-5},
      {"saturation clamped to 1", cc("\"source_color\": [1.5, 0.2, 0.2, 1]"), "cc", {1, 0.7, 0.7, 1}, 1e-5},
      {"r above 1 after the lightness clamped, alpha 1.7 kept",
       cc("\"source_color\": [0.9, 0.5, 0.5, 1.7], \"brightness\": 0.3"), "cc", {1, 0.8, 0.8, 1.7}, 1e-5},
      {"below 0 clamped", cc(grey + ", \"brightness\": -1"), "cc", {0, 0, 0, 1}, 1e-6},
  });
}

TEST(ColorTextureToMono, ValuesThroughTexprobe) {
  auto mono = [](const std::string& params) { return plugin("ColorTextureToMono", "m", params); };
  // The mean of the input is 0.6, so a value of 0.5 gives 0.3. The last row leaves `value` at its
  // default of 0, which makes the result 0 whatever the texture holds.
  runProbeTable({
      {"value 2 without a texture", mono("\"value\": 2"), "m", {2}},
      {"the texture's mean times value", input(0.3f, 0.6f, 0.9f, 1) + mono("\"value\": 0.5, \"color_texture\": \"@in\""),
       "m", {0.3}},
      {"value 0", input(0.3f, 0.6f, 0.9f, 1) + mono("\"color_texture\": \"@in\""), "m", {0}},
  });
}

TEST(ColorTextureToMono, ZeroEvaluatesNothingAndRanges) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  {
    SCOPED_TRACE("value 0 never evaluates the texture");
    TextureRig rig;
    TextureRig::Texture& in = rig.make("TestCommonTexture", {{"raw_color", C(0.3f, 0.6f, 0.9f)}});
    // `value` is not set, so its default of 0 applies. The texture is connected all the same, so a
    // count of 0 below means it was skipped and not that it was absent.
    TextureRig::Texture& m = rig.make(texMax(), "ColorTextureToMono", {{"color_texture", P(in.plugin)}});
    ASSERT_NE(m.plugin, nullptr);
    rig.begin();
    auto* f = static_cast<TextureFloatInterface*>(m.plugin->getInterface(EXT_TEXTURE_FLOAT));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getTexFloat(rig.next()), 0.0f);
    // The count is read in the context of the sample just taken; next() here would move on to
    // another one.
    EXPECT_EQ(in.output<TextureFloatInterface>("evaluations")->getTexFloat(rig.rc), 0.0f);
  }
  struct Case {
    const char* label;
    bool texture;
    // The ends are not sorted: the value multiplies both means, 0.2 and 0.6, so -1 gives -0.2 as
    // `lo` and -0.6 as `hi`. A caller cannot rely on lo <= hi for a negative value.
    float value, lo, hi;
  };
  const Case cases[] = {
      {"value 2 without a texture: (2, 2)", false, 2, 2, 2},
      {"the means of the texture's ends, times value", true, 2, 0.4f, 1.2f},
      {"a negative value turns them round", true, -1, -0.2f, -0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    Params params = {{"value", F(c.value)}};
    if (c.texture) {
      TextureRig::Texture& in =
          rig.make("TestCommonTexture", {{"raw_min", AC(0.1f, 0.2f, 0.3f, 0)}, {"raw_max", AC(0.5f, 0.6f, 0.7f, 1)}});
      params.push_back({"color_texture", P(in.plugin)});
    }
    TextureRig::Texture& m = rig.make(texMax(), "ColorTextureToMono", params);
    rig.begin();
    // No case expects -7, so an end that the call leaves unwritten fails the comparison.
    float lo = -7, hi = -7;
    static_cast<TextureFloatInterface*>(m.plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloatBounds(lo, hi);
    EXPECT_NEAR(lo, c.lo, 1e-6f);
    EXPECT_NEAR(hi, c.hi, 1e-6f);
  }
}

// The stages are tried one at a time and then together, which pins down what each does to alpha:
// the pre-process changes it like the colour, post_invert leaves it, and an HSL or HSV stage
// without rgba_on sets it to 1.
TEST(ColorCorrect, ValuesThroughTexprobe) {
  auto cc = [](const std::string& params) { return plugin("ColorCorrect", "cc", params); };
  // In HSL this colour is hue 210, saturation 0.5, lightness 0.4; in HSV it is hue 210, saturation
  // 2/3, value 0.6. The channel codes for hue return it divided by 360, here 0.5833.
  const std::string src = "\"source_color\": [0.2, 0.4, 0.6, 0.5]";
  // A hue offset of -90 on red gives (0.5, 0, 1) through HSL but (1, 0, 0.5) through HSV, so the
  // two stages do not treat a negative hue alike. The random test below keeps its final hues
  // inside the circle for that reason.
  const std::string red = "\"source_color\": [1, 0, 0, 1]";
  // With value offset 0.2 and saturation gain 0.5, HSV goes to value 0.8 and saturation 1/3, so
  // the lowest channel is 0.8 * 2/3 = 0.5333. Normalised clamping maps 0.4 in the range 0.2 to 0.6
  // to 0.2 / 0.4 = 0.5, and an empty range gives 0 instead of a division by zero. In the row with
  // codes 5-7 the inverted colour is (0.8, 0.6, 0.4), so code 4 gives its mean 0.6 while code 5
  // still reads the input's 0.2.
  runProbeTable({
      {"defaults: the input, alpha included", cc(src), "cc", {0.2, 0.4, 0.6, 0.5}},
      {"a connected texture", input(0.3f, 0.6f, 0.9f, 0.4f) + cc(src + ", \"texture_map\": \"@in\""), "cc",
       {0.3, 0.6, 0.9, 0.4}},
      {"hsl_on alone: the colour, alpha 1", cc(src + ", \"hsl_on\": true"), "cc", {0.2, 0.4, 0.6, 1}, 1e-5},
      {"hsv_on alone: the colour, alpha 1", cc(src + ", \"hsv_on\": true"), "cc", {0.2, 0.4, 0.6, 1}, 1e-5},
      {"rgba_on with its defaults: red everywhere", cc(src + ", \"rgba_on\": true"), "cc", {0.2, 0.2, 0.2, 0.2}},
      {"pre_gamma 2 squares all four", cc("\"source_color\": [0.5, 0.5, 0.5, 0.5], \"preprocess\": true, "
                                          "\"pre_gamma\": 2"),
       "cc", {0.25, 0.25, 0.25, 0.25}},
      {"the pre-process is off by default", cc("\"source_color\": [0.5, 0.5, 0.5, 0.5], \"pre_gamma\": 2"), "cc",
       {0.5, 0.5, 0.5, 0.5}},
      {"pre_invert inverts alpha", cc("\"source_color\": [0.2, 0.4, 0.6, 0.25], \"preprocess\": true, "
                                      "\"pre_invert\": true"),
       "cc", {0.8, 0.6, 0.4, 0.75}},
      {"post_invert keeps alpha", cc("\"source_color\": [0.2, 0.4, 0.6, 0.25], \"postprocess\": true, "
                                     "\"post_invert\": true"),
       "cc", {0.8, 0.6, 0.4, 0.25}},
      {"pre_mono with pre_unmult_alpha: grey only", cc(src + ", \"preprocess\": true, \"pre_mono\": true, "
                                                     "\"pre_unmult_alpha\": true"),
       "cc", {0.4, 0.4, 0.4, 0.5}},
      {"pre_unmult_alpha divides by alpha", cc(src + ", \"preprocess\": true, \"pre_unmult_alpha\": true"), "cc",
       {0.4, 0.8, 1.2, 0.5}},
      {"pre_unmult_alpha with alpha 0 divides nothing", cc("\"source_color\": [0.2, 0.4, 0.6, 0], \"preprocess\": "
                                                           "true, \"pre_unmult_alpha\": true"),
       "cc", {0.2, 0.4, 0.6, 0}},
      {"pre contrast and brightness, alpha included",
       cc("\"source_color\": [0.4, 0.5, 0.6, 0.5], \"preprocess\": true, \"pre_contrast\": 2, \"pre_brightness\": "
          "0.1"),
       "cc", {0.4, 0.6, 0.8, 0.6}},
      {"pre clamp, normalised", cc("\"source_color\": [0.1, 0.4, 0.9, 0.5], \"preprocess\": true, \"pre_clamp\": "
                                   "true, \"pre_clamp_min\": 0.2, \"pre_clamp_max\": 0.6, \"pre_clamp_normalize\": true"),
       "cc", {0, 0.5, 1, 0.75}},
      {"pre clamp normalised over an empty range: 0",
       cc(src + ", \"preprocess\": true, \"pre_clamp\": true, \"pre_clamp_min\": 0.5, \"pre_clamp_max\": 0.5, "
                "\"pre_clamp_normalize\": true"),
       "cc", {0, 0, 0, 0}},
      {"post clamp normalised over an empty range: 0",
       cc(src + ", \"postprocess\": true, \"post_clamp\": true, \"post_clamp_min\": 0.3, \"post_clamp_max\": 0.3, "
                "\"post_clamp_normalize\": true"),
       "cc", {0, 0, 0, 0}},
      {"post mono, then clamp", cc("\"source_color\": [0.2, 0.4, 0.9, 1.5], \"postprocess\": true, \"post_mono\": "
                                   "true, \"post_clamp\": true"),
       "cc", {0.5, 0.5, 0.5, 1}},
      {"HSL hue offset -90 on red", cc(red + ", \"hsl_on\": true, \"hsl_hue_offset\": -90"), "cc", {0.5, 0, 1, 1},
       1e-5},
      {"HSV hue offset -90 on red: the last row", cc(red + ", \"hsv_on\": true, \"hsv_hue_offset\": -90"), "cc",
       {1, 0, 0.5, 1}, 1e-5},
      {"a hue gain adds", cc(red + ", \"hsl_on\": true, \"hsl_hue_gain\": 240"), "cc", {0, 0, 1, 1}, 1e-5},
      {"a plain-number lightness gain", cc("\"source_color\": [0.6, 0.6, 0.6, 1], \"hsl_on\": true, "
                                           "\"hsl_lightness_gain\": 0.5"),
       "cc", {0.3, 0.3, 0.3, 1}, 1e-5},
      {"a texture as lightness gain", input(0.1f, 0.1f, 0.1f, 0.5f) +
                                          cc("\"source_color\": [0.6, 0.6, 0.6, 1], \"hsl_on\": true, "
                                             "\"hsl_lightness_gain\": \"@in::out_alpha\""),
       "cc", {0.3, 0.3, 0.3, 1}, 1e-5},
      {"HSV value offset and saturation gain", cc("\"source_color\": [0.2, 0.4, 0.6, 1], \"hsv_on\": true, "
                                                  "\"hsv_value_offset\": 0.2, \"hsv_saturation_gain\": 0.5"),
       "cc", {0.53333333, 0.66666667, 0.8, 1}, 1e-5},
      {"channel codes 16 and -1: the offset alone",
       cc(src + ", \"rgba_on\": true, \"red_channel\": 16, \"red_offset\": 0.3, \"green_channel\": -1, "
                "\"green_offset\": 0.7, \"blue_channel\": 2, \"alpha_channel\": 3"),
       "cc", {0.3, 0.7, 0.6, 0.5}},
      {"codes 10-12 and 15: HSL hue, saturation, lightness, HSV value",
       cc(src + ", \"rgba_on\": true, \"red_channel\": 10, \"green_channel\": 11, \"blue_channel\": 12, "
                "\"alpha_channel\": 15"),
       "cc", {210.0 / 360, 0.5, 0.4, 0.6}, 1e-5},
      {"codes 13, 14, 9 and 8: HSV hue and saturation, the input's mean and alpha",
       cc(src + ", \"rgba_on\": true, \"red_channel\": 13, \"green_channel\": 14, \"blue_channel\": 9, "
                "\"alpha_channel\": 8"),
       "cc", {210.0 / 360, 2.0 / 3, 0.4, 0.5}, 1e-5},
      {"codes 5-7 read the input before the stages",
       cc(src + ", \"preprocess\": true, \"pre_invert\": true, \"rgba_on\": true, \"red_channel\": 5, "
                "\"green_channel\": 6, \"blue_channel\": 7, \"alpha_channel\": 4, \"red_gain\": 2, \"blue_offset\": 1"),
       "cc", {0.4, 0.4, 1.6, 0.6}, 1e-6},
      {"premultiplied alpha from code 14 on grey", cc("\"source_color\": [0.5, 0.5, 0.5, 1], \"rgba_on\": true, "
                                                      "\"alpha_channel\": 14, \"premultiply_new_alpha\": true"),
       "cc", {0, 0, 0, 0}},
  });
}

// The textbook conversions: a chroma c spread over six hue sectors of 60
// degrees, lifted by m.
Color fromChroma(float h, float c, float m) {
  // Expects a hue from 0 up to but not including 360. Hue 210 with chroma 0.4 and lift 0.2 falls
  // in sector 3.5: x is 0.2, the colour before the lift (0, 0.2, 0.4), and the result (0.2, 0.4,
  // 0.6).
  const float hp = h / 60;
  // The middle channel rises from 0 to c in the even sectors and falls back in the odd ones, so
  // neighbouring sectors meet without a jump.
  const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
  Color rgb;
  if (hp < 1) rgb = Color(c, x, 0);
  else if (hp < 2) rgb = Color(x, c, 0);
  else if (hp < 3) rgb = Color(0, c, x);
  else if (hp < 4) rgb = Color(0, x, c);
  else if (hp < 5) rgb = Color(x, 0, c);
  else rgb = Color(c, 0, x);
  // One channel is 0 before the lift, so m ends up as the smallest channel and c + m as the
  // largest.
  return Color(rgb.r + m, rgb.g + m, rgb.b + m);
}
Color hslTextbook(float h, float s, float l) {
  // The chroma is greatest at lightness 0.5 and shrinks to 0 at black and white. Subtracting half
  // of it from the lightness puts the largest and smallest channels equally far from l.
  const float c = (1 - std::fabs(2 * l - 1)) * s;
  return fromChroma(h, c, l - c / 2);
}
// The largest channel has to be v itself, so the lift is what the chroma v * s leaves over.
Color hsvTextbook(float h, float s, float v) { return fromChroma(h, v * s, v - v * s); }
// Hue (degrees), and the HSL saturation and lightness or the HSV
// saturation and value, of an RGB colour.
void textbookOf(const Color& c, float& hue, float& hslS, float& hslL, float& hsvS, float& hsvV) {
  // The largest value is copied unchanged from one of the channels, so the exact comparisons with
  // mx below are sound and one of the three hue branches always fits.
  const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  hslL = (mx + mn) / 2;
  // The divisor is 0 at lightness 0 or 1. For channels in [0, 1] that happens only for black and
  // white, where d is 0 and the division is not reached.
  hslS = d == 0 ? 0 : d / (1 - std::fabs(2 * hslL - 1));
  hsvV = mx;
  // Black would divide by zero, so its saturation is set to 0.
  hsvS = mx == 0 ? 0 : d / mx;
  // A grey has no hue and gets 0. Adding 6 before the remainder keeps the reds on the blue side
  // positive: (1, 0, 0.5) gives -0.5 + 6 = 5.5, a hue of 330.
  if (d == 0) hue = 0;
  else if (mx == c.r) hue = 60 * std::fmod((c.g - c.b) / d + 6, 6.0f);
  else if (mx == c.g) hue = 60 * ((c.b - c.r) / d + 2);
  else hue = 60 * ((c.r - c.g) / d + 4);
}

// Works backwards: it picks the input and the wanted result, then derives offsets and gains that
// must lead from one to the other. The expected colour comes from the conversions above and not
// from the class under test.
TEST(ColorCorrect, HslAndHsvStagesAgainstTheTextbook) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  // The fixed seed repeats the same cases from run to run with a given standard library, so the
  // case number in a failure message can be found again.
  std::mt19937 random(20261217);
  // Staying clear of 0 and 1 avoids black, white and fully saturated colours, where the
  // conversions divide by very small numbers or the stage may clamp.
  std::uniform_real_distribution<float> unit(0.02f, 0.98f);
  for (int i = 0; i < 200; i++) {
    // Even cases go through HSL and odd ones through HSV, 100 of each.
    const bool hsl = i % 2 == 0;
    const Color in(unit(random), unit(random), unit(random));
    float hue, hslS, hslL, hsvS, hsvV;
    textbookOf(in, hue, hslS, hslL, hsvS, hsvV);
    // The wanted colour in the textbook's domain: a hue in [0, 360), a
    // saturation and a lightness or value in [0, 1], reached by a random
    // split into offset and gain.
    const float wantHue = 359.0f * unit(random), wantS = unit(random), wantL = unit(random);
    // The hue gain is added, not multiplied, so the two parts only have to sum to the difference.
    // From 210 to 30 that is -180, split for instance into -45 and -135.
    const float hueOffset = (wantHue - hue) * unit(random), hueGain = wantHue - hue - hueOffset;
    const float sGain = 2 * unit(random), lGain = 2 * unit(random);
    const float s0 = hsl ? hslS : hsvS, l0 = hsl ? hslL : hsvV;
    // Solves wanted = gain * start + offset for the offset. With a start of 0.5, a gain of 1.2 and
    // 0.9 wanted, it is 0.9 - 0.6 = 0.3; it may well be negative.
    const float sOffset = wantS - sGain * s0, lOffset = wantL - lGain * l0;
    const std::string p = hsl ? "hsl_" : "hsv_";
    const std::string lName = hsl ? "hsl_lightness_" : "hsv_value_";
    SCOPED_TRACE((hsl ? "HSL case " : "HSV case ") + std::to_string(i));
    TextureRig rig;
    TextureRig::Texture& cc = rig.make(texMax(), "ColorCorrect",
                                       {{"source_color", AC(in.r, in.g, in.b, 0.5f)},
                                        {hsl ? "hsl_on" : "hsv_on", B(true)},
                                        {hsl ? "hsl_hue_offset" : "hsv_hue_offset", F(hueOffset)}});
    // The remaining parameters have names put together from the model's prefix, and they are set
    // before begin() so that the frame starts with them.
    cc.set((p + "hue_gain").c_str(), F(hueGain));
    cc.set((p + "saturation_offset").c_str(), F(sOffset));
    cc.set((p + "saturation_gain").c_str(), F(sGain));
    cc.set((lName + "offset").c_str(), F(lOffset));
    cc.set((lName + "gain").c_str(), F(lGain));
    rig.begin();
    const Color want = hsl ? hslTextbook(wantHue, wantS, wantL) : hsvTextbook(wantHue, wantS, wantL);
    // The source alpha is 0.5 but 1 is expected, because an HSL or HSV stage without rgba_on makes
    // the result opaque.
    expectColor(cc.color()->getTexColor(rig.next()), AColor(want, 1), 1e-5f);
  }
}

TEST(ColorCorrect, StagesOffEvaluateNoTexturesAndRanges) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  TextureRig rig;
  TextureRig::Texture& gain = rig.make("TestCommonTexture", {{"raw_alpha", F(0.5)}});
  Params params = {{"source_color", AC(0.2f, 0.4f, 0.6f, 0.5f)}};
  // One counting texture feeds parameters of the HSL, HSV and RGBA stages at once, so a count of 0
  // shows that none of the three read its textures while switched off.
  for (const char* name : {"hsl_saturation_gain", "hsv_value_gain", "red_gain", "alpha_offset"})
    params.push_back({name, P(gain.plugin, "out_alpha")});
  TextureRig::Texture& cc = rig.make(texMax(), "ColorCorrect", params);
  rig.begin();
  expectColor(cc.color()->getTexColor(rig.next()), AColor(0.2f, 0.4f, 0.6f, 0.5f));
  EXPECT_EQ(gain.output<TextureFloatInterface>("evaluations")->getTexFloat(rig.rc), 0.0f);
  // Only the RGBA stage is switched on, and its channels all default to red. Green and blue
  // therefore become 0.2 and not their own values, red is halved by its gain, and alpha is 0.2
  // plus the offset 0.5.
  cc.set("rgba_on", B(true));
  // The parameter changes after begin(), so a new frame is started before the next sample.
  rig.frame();
  // red = 0 + 0.5 r, alpha = 0.5 + r.
  expectColor(cc.color()->getTexColor(rig.next()), AColor(0.1f, 0.2f, 0.2f, 0.7f));
  // red_gain and alpha_offset both read the texture, yet the count is 1: the two outputs share one
  // evaluation within a sample.
  EXPECT_EQ(gain.output<TextureFloatInterface>("evaluations")->getTexFloat(rig.rc), 1.0f);

  // Starts from 7, which is not an expected end, so that a call that writes nothing would fail.
  AColor lo(7, 7, 7, 7), hi(7, 7, 7, 7);
  cc.color()->getTexColorBounds(lo, hi);
  // Near 1e18 neighbouring floats are about 7e10 apart, so a tolerance of 1e12 is only a few steps
  // and not a loose check.
  expectColor(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f), 1e12f);
  expectColor(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f), 1e12f);
  // ColorCorrection clamps its colour but not its alpha, and its range says the same: 0 to 1 for
  // the three channels and practically unbounded for alpha.
  TextureRig::Texture& correction = rig.make(texMax(), "ColorCorrection");
  correction.color()->getTexColorBounds(lo, hi);
  EXPECT_EQ(lo, AColor(0, 0, 0, -1e18f));
  EXPECT_EQ(hi, AColor(1, 1, 1, 1e18f));
}

}  // namespace
