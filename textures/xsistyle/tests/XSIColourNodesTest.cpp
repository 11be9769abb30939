// The colour correction, colour utility, conversion and math nodes of
// tesk_TexXSI through the built library: paramdump's listings, then one
// case table per family against values worked out by hand (hue sectors,
// curve values, thresholds), and the RGB/HLS pair of the correction nodes
// against Python's colorsys (xsiHLSCases.inc, written by make_hls_cases.py).
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/TexXSIHLSAdjust.h"
#include "textures/xsistyle/tests/XSITestSupport.h"
#include "textures/xsistyle/xsiHLS.h"

#include <cmath>
#include <limits>
#include <string>

using namespace textest;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsicolournodes {

#include "textures/xsistyle/tests/xsiHLSCases.inc"

using TUtils::xsihls::hlsToRGB;
using TUtils::xsihls::rgbToHLS;

// One node of the library with `params`, its frame begun.
struct NodeRig : TextureRig {
  // The params go in before begin(), so the node's first frame already sees them. EXPECT_NE is
  // non-fatal: an unknown type is reported by name, but the constructor carries on, so a crash
  // right after that message points to a type the library does not have.
  explicit NodeRig(const char* type, const Params& params = {}) : node(make(xsiLibrary(), type, params)) {
    EXPECT_NE(node.plugin, nullptr) << type;
    begin();
  }
  // Each call takes a fresh sample from next() and evaluates the colour interface there. It needs
  // the frame that the constructor began.
  AColor color() { return node.color()->getTexColor(next()); }
  float value() { return scalar()->getTexFloat(next()); }
  // The float side is reached through getInterface, whose result static_cast accepts without a
  // check. Use it with nodes that have a float output, since a colour-only node may have no such
  // interface to return.
  TextureFloatInterface* scalar() {
    return static_cast<TextureFloatInterface*>(node.plugin->getInterface(EXT_TEXTURE_FLOAT));
  }
  // A reference, initialised once by make(), so a rig stays tied to one node. Tests reach through
  // it to change parameters between frames.
  Texture& node;
};

// The temporary rig lives until the end of the full expression, so the colour is returned by value
// before the node goes away. Every call builds a new node, so no state passes from one table row
// to the next.
AColor colourOf(const char* type, const Params& params) { return NodeRig(type, params).color(); }
float valueOf(const char* type, const Params& params) { return NodeRig(type, params).value(); }

// Bounds are asked for after the rig's constructor has begun the frame, so they reflect the given
// params. Both corners are compared with expectColor's default tolerance, alpha included.
void expectColourBounds(const char* type, const Params& params, const AColor& lo, const AColor& hi) {
  NodeRig rig(type, params);
  AColor l, h;
  rig.node.color()->getTexColorBounds(l, h);
  expectColor(l, lo);
  expectColor(h, hi);
}

// The float counterpart, using EXPECT_FLOAT_EQ, which allows 4 units in the last place rather than
// a fixed distance. It suits bounds that come from short float arithmetic.
void expectValueBounds(const char* type, const Params& params, float lo, float hi) {
  NodeRig rig(type, params);
  float l, h;
  rig.scalar()->getTexFloatBounds(l, h);
  EXPECT_FLOAT_EQ(l, lo);
  EXPECT_FLOAT_EQ(h, hi);
}

// The HLS pair works on three channels, so alpha travels beside it and is put back here.
AColor rgbOf(const TUtils::xsihls::RGB& c, float a) { return AColor(c.r, c.g, c.b, a); }

// ---- listings ----

std::vector<std::string> common(std::vector<std::string> own) {
  // The shared lines come first and the node's own follow, because the listing is compared in
  // order. Nodes without the shared parameters, such as TexXSIScalarInvert, pass their lines
  // without this call.
  std::vector<std::string> all = commonLines;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

TEST(XSIColourNodes, ParamdumpListsEachInItsOrder) {
  // Both math nodes offer the same six operations, so their op descriptions share this text. The
  // position in the list is the op number: Add() is 0 and Maximum() is 5, as the math tests use
  // them.
  const std::string divide = "Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()";
  std::vector<std::string> hls = {"xsi_color: acolor texture, Input texture", "master_h: float = 0, master hue",
                                  "master_l: float = 0, master lightness", "master_s: float = 0, master saturation"};
  // The outer loop runs over the colours and the inner over h, l, s, which gives red_h, red_l,
  // red_s, green_h and so on: 18 lines after the four above. The order is part of what is checked,
  // so swapping the loops would fail the listing.
  for (const char* c : {"red", "green", "blue", "cyan", "yellow", "magenta"})
    for (const char* k : {"h", "l", "s"}) {
      // The first letter is enough to tell the three keys apart, and it picks the word used in the
      // description.
      const std::string what = k[0] == 'h' ? "hue" : k[0] == 'l' ? "lightness" : "saturation";
      hls.push_back(std::string(c) + "_" + k + ": float = 0, " + c + " " + what);
    }
  std::vector<std::string> sw = {
      "default_color: acolor texture, Default color to be used when the Switch value does not match the Value of "
      "any of the Cases",
      // paramdump shows the description's byte 0x92 (the code-page 1252 apostrophe) escaped.
      "switch_value: integer = 0, Accepts a varying set of integer values that control which Case\\x92s Input gets "
      "evaluated"};
  // colorK and valueK alternate, and valueK defaults to K. This default is what lets a later test
  // choose color3 with switch_value 3 and no value parameters set.
  for (int k = 0; k < 8; k++) {
    sw.push_back("color" + std::to_string(k) + ": acolor texture");
    sw.push_back("value" + std::to_string(k) + ": integer = " + std::to_string(k));
  }
  // One row per node type, with the full listing expected for it. Long descriptions are split into
  // adjacent literals that the compiler joins, so a comma put between two pieces would turn one
  // expected line into two.
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  } cases[] = {
      {"TexXSIColorCorrection",
       common({"xsi_color: acolor texture, Input texture",
               "gamma: float = 1, Used to compensate for non-linearity in displays. Often used as a general "
               "brightness control.",
               "contrast: float = 0.5, Increases and decreases the contrast levels between light and dark colors. 0.5 "
               "= no change in contrast",
               "hue: float = 0, Controls a 360 degrees hue shift through the HLS color space spectrum without "
               "modifying the intensity or saturation of the color",
               "saturation: float = 0, Adjusts the saturation, or amount of <pigment> in a color. A value of 1 "
               "results in no white and all color; a value of 0 results in no color, just white light",
               "level: float = 0, Adjusts the level or luminance of a color. Similar to intensity or brightness"})},
      {"TexXSIHLSAdjust", common(hls)},
      {"TexXSIColorBalance",
       common({"xsi_color: acolor texture, Input texture", "shadows_red: float = 0", "shadows_green: float = 0",
               "shadows_blue: float = 0", "midtones_red: float = 0", "midtones_green: float = 0",
               "midtones_blue: float = 0", "highlights_red: float = 0", "highlights_green: float = 0",
               "highlights_blue: float = 0", "preserve_value: integer = 0"})},
      {"TexXSIIntensity",
       common({"xsi_color: acolor texture, Color or Texture", "factor: float = 1, multiply factor"})},
      {"TexXSIColorMix",
       common({"xsi_color: acolor texture, Color or Texture", "xsi_scale: float = 1, Scale color parameter",
               "use_alpha: bool = false, Use alpha of the texture as return greyscale value",
               "xsi_invert: bool = false, Invert", "fix_alpha_to_1: bool = false, Make result alpha 1"})},
      {"TexXSIRGBAKeyer",
       common({"xsi_color: acolor texture, Input texture", "min_thresh: acolor texture, Minimum threshold",
               "max_thresh: acolor texture, Maximum threshold", "inrange: acolor texture, Color if in range",
               "outrange: acolor texture, Color if outside range", "alpha: integer = 0, Include alpha"})},
      {"TexColorSwitch", common(sw)},
      {"TexXSIScalarInvert", {"input: float texture, Specifies the input value to be inverted"}},
      {"TexColor2Scalar",
       {"clr_txt: acolor texture, Color texture, which intensity will be used",
        "mult: float texture, intensity multiplier", "use_alpha: integer = 0, add alpha in the average calculation"}},
      {"TexXSIScalar2Color",
       common({"clr_txt: acolor texture, Scalar2Color will be calculated on the base of a color or float texture",
               "float_txt: float texture, Specifies the input scalar value (value between 0 and 1) to be copied to "
               "RGB channels",
               "alpha: float = 1, Specifies the input scalar value to be copied to the alpha channel of the output"})},
      {"texXSIColor2Alpha",
       common({"clr_txt: acolor texture, Scalar2Alpha will be calculated on the base of a color texture",
               "intensity_txt: float texture, The intensity to output"})},
      {"texXSIColor2Vector",
       common({"clr_txt: acolor texture, Scalar2Vector will be calculated on the base of a color texture",
               "output_scale: float texture, list of 1 elements, The intensity to output",
               "method: integer = 0, method: direct copy(0), normal map(1)"})},
      {"TexScalarMathBasic",
       {"op: integer = 0, " + divide, "input1: float texture, The first scalar input",
        "input2: float texture, The second scalar input",
        "max_displacement: float = -1, Specifies the maximum displacement value.  If the displacement value is "
        "higher than the Max Displacement value, displacement will be clipped"}},
      {"TexColorMathBasic",
       {"op: integer = 0, " + divide, "alpha: bool = false, Use alpha in the calculations",
        "input1: acolor texture = AColor(0, 0, 0, 1), The first color input",
        "input2: acolor texture = AColor(0, 0, 0, 1), The second color input"}},
      {"TexInterpLinear",
       {"input: float texture, scalar value to be remapped",
        "oldrange_min: float texture, start of the current range of values",
        "oldrange_max: float texture, end of the current range of values",
        "newrange_min: float texture, start of the new range of values",
        "newrange_max: float texture, end of the new range of values"}},
      {"TexDisplacacementRestrict",
       {"input_tex: float texture, Input Float Texture",
        "max_displacement: float = -1, Specifies the maximum displacement value.  If an input value is higher than "
        "the Max Displacement value, it will be clipped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    expectParamdumpListing(c.type, c.lines, xsiPluginFolder());
  }
}

// ---- the RGB/HLS pair against colorsys ----

TEST(XSIColourNodes, HLSPairAgreesWithColorsys) {
  // Counts the grey rows, so that the check after the loop can prove the sentinel branch was
  // really exercised.
  int greys = 0;
  for (const auto& row : hlsFromRGB) {
    SCOPED_TRACE(testing::Message() << row[0] << " " << row[1] << " " << row[2]);
    // Columns 0 to 2 of a row are r, g, b, and columns 3 to 5 hold the expected hue in degrees,
    // lightness and saturation.
    const TUtils::xsihls::HLS h = rgbToHLS(row[0], row[1], row[2]);
    EXPECT_NEAR(h.l, row[4], 1e-5f);
    EXPECT_NEAR(h.s, row[5], 1e-5f);
    if (row[0] == row[1] && row[1] == row[2]) {
      greys++;
      // A grey has no hue, and rgbToHLS marks that with exactly -1. The correction nodes build on
      // this value: shifted by 0 it wraps to 359, and sectorOf puts it in the red sector.
      EXPECT_EQ(h.h, -1.0f);  // colorsys reports 0
      EXPECT_EQ(row[3], 0.0f);
      continue;
    }
    // The hue on the circle, in degrees (1e-5 of a turn).
    const float d = std::fabs(h.h - row[3]);
    // Distance is taken the short way round. For hues 359.999 and 0.001 the plain difference is
    // 359.998, yet 360 minus that is 0.002, which is under the limit of 0.0036 degrees.
    EXPECT_LT(std::min(d, 360 - d), 360 * 1e-5f);
  }
  // Guards the table itself: if it were regenerated with few or no greys, the branch above would
  // pass without testing anything.
  EXPECT_GT(greys, 10);
  for (const auto& row : rgbFromHLS) {
    SCOPED_TRACE(testing::Message() << row[0] << " " << row[1] << " " << row[2]);
    // The inverse takes hue, lightness, saturation in that order, not hue, saturation, lightness.
    // Columns 3 to 5 are the expected r, g, b.
    const TUtils::xsihls::RGB c = hlsToRGB(row[0], row[1], row[2]);
    EXPECT_NEAR(c.r, row[3], 1e-5f);
    EXPECT_NEAR(c.g, row[4], 1e-5f);
    EXPECT_NEAR(c.b, row[5], 1e-5f);
  }
}

// ---- colour correction (hues by hand through the rebuilt colour) ----

// What TexXSIColorCorrection does with the contrast at 0.5: the gamma with
// signs kept, then lightness and saturation shifted and clamped.
AColor graded(const AColor& in, float G, float hue = 0, float sat = 0, float level = 0) {
  float c[3] = {in.color.r, in.color.g, in.color.b};
  // std::pow of a negative base with a fractional exponent is NaN, so the power is taken of the
  // magnitude and the sign put back. With G = 20, -0.25 becomes -(0.25^0.05), about -0.933. A G of
  // 1 skips the step and leaves the channels exact.
  if (G != 1)
    for (float& x : c) x = x >= 0 ? std::pow(x, 1 / G) : -std::pow(-x, 1 / G);
  const TUtils::xsihls::HLS h = rgbToHLS(c[0], c[1], c[2]);
  // For a grey h.h is -1, so without a hue shift H wraps to 359 below. This is where the hue 359
  // in the grey saturation case comes from.
  float H = h.h + hue;
  // One turn is added or removed at most, so a shift beyond a full turn can leave H outside 0 to
  // 360. Hue 10 shifted by 400 gives 410 and then 50, while a shift of -400 gives -390 and then
  // -30.
  if (H < 0) H += 360;
  if (H > 360) H -= 360;
  // Clamping matters even without shifts. For (1.5, 0.5, 0.2) the lightness is 0.85 and the usual
  // HLS formula gives a saturation of 1.3 / 0.3, about 4.3, which is cut to 1. The rebuilt colour
  // therefore differs from the input.
  const float S = std::clamp(h.s + sat, 0.0f, 1.0f), L = std::clamp(h.l + level, 0.0f, 1.0f);
  // At zero saturation all channels equal the lightness, so the hue, which may be just the wrapped
  // grey marker, must play no part.
  if (S == 0) return AColor(L, L, L, in.alpha);
  return rgbOf(hlsToRGB(H, L, S), in.alpha);
}

TEST(TexXSIColorCorrection, GammaContrastAndHLSShifts) {
  // The second channel of signed_ is 0.999 so that gamma 0.001, an exponent of 1000, still leaves
  // a readable value of about 0.368, while 0.9 drops to practically 0. Its negative blue tests
  // that the sign is kept.
  const AColor plain(0.2f, 0.5f, 0.7f, 0.4f), bright(1.5f, 0.5f, 0.2f, 1), signed_(0.9f, 0.999f, -0.25f, 1);
  // Hue 10 at lightness 0.5, saturation 1: (1, 1/6, 0).
  const AColor hue10(1, 1.0f / 6, 0, 1);
  // The tolerance is set per row: the contrast rows allow 1e-4, while the row without input
  // demands an exact match.
  struct Case {
    const char* label;
    Params params;
    AColor expected;
    float tol;
  };
  // Takes the params by value and appends the input colour, so each row lists just the settings it
  // is about.
  auto with = [](const AColor& in, Params p) {
    p.push_back({"xsi_color", AC(in.color.r, in.color.g, in.color.b, in.alpha)});
    return p;
  };
  // Rows expecting graded() compare the node with the model above; the others hold literal
  // results. For the saturated grey, lightness 0.5 and saturation 0.5 span 0.25 to 0.75, and hue
  // 359 lies 1/60 of a sector short of red, hence blue at 0.25 + 0.5 / 60.
  const Case cases[] = {
      {"defaults: the identity on [0, 1]", with(plain, {}), plain, 1e-5f},
      {"channels outside [0, 1]: saturation clamped", with(bright, {}), graded(bright, 1), 1e-5f},
      {"gamma 0 is 0.001", with(signed_, {{"gamma", F(0)}}), graded(signed_, 0.001f), 1e-5f},
      {"gamma 50 is 20, the negative channel keeps its sign", with(signed_, {{"gamma", F(50)}}),
       graded(signed_, 20), 1e-5f},
      {"contrast 0: flat grey 0.5", with(AColor(0.3f, 0.3f, 0.3f, 1), {{"contrast", F(0)}}),
       AColor(0.5f, 0.5f, 0.5f, 1), 1e-4f},
      {"contrast 1, below 0.5: black", with(AColor(0.3f, 0.3f, 0.3f, 1), {{"contrast", F(1)}}), AColor(0, 0, 0, 1),
       1e-4f},
      {"contrast 1, above 0.5: white", with(AColor(0.7f, 0.7f, 0.7f, 1), {{"contrast", F(1)}}), AColor(1, 1, 1, 1),
       1e-4f},
      {"grey with saturation 0.5: hue 359", with(AColor(0.5f, 0.5f, 0.5f, 1), {{"saturation", F(0.5)}}),
       AColor(0.75f, 0.25f, 0.25f + 0.5f / 60, 1), 1e-5f},
      {"grey without a saturation shift stays grey", with(AColor(0.5f, 0.5f, 0.5f, 1), {{"hue", F(90)}}),
       AColor(0.5f, 0.5f, 0.5f, 1), 1e-6f},
      {"hue 400 on hue 10: 50", with(hue10, {{"hue", F(400)}}), AColor(1, 50.0f / 60, 0, 1), 1e-5f},
      {"hue -400 on hue 10: -30, taken as 330", with(hue10, {{"hue", F(-400)}}), AColor(1, 0, 0.5f, 1), 1e-5f},
      {"level 1: white", with(plain, {{"level", F(1)}}), AColor(1, 1, 1, 0.4f), 1e-6f},
      {"no input: opaque black", {}, AColor(0, 0, 0, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colourOf("TexXSIColorCorrection", c.params), c.expected, c.tol);
  }
  // With nothing connected, the bounds are the full unit range with alpha from 0 to 1, although
  // the colour itself is opaque black.
  expectColourBounds("TexXSIColorCorrection", {}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1));
}

TEST(TexXSIHLSAdjust, MasterAndSectorShifts) {
  // Orange is (1, 0.5, 0), whose hue is exactly 60 * 0.5 = 30. That places it on the border
  // between the red and yellow sectors.
  const AColor red(1, 0, 0, 0.5f), orange(1, 0.5f, 0, 1);
  auto with = [](const AColor& in, Params p) {
    p.push_back({"xsi_color", AC(in.color.r, in.color.g, in.color.b, in.alpha)});
    return p;
  };
  struct Case {
    const char* label;
    Params params;
    AColor expected;
  };
  // Several rows give a second sector a decoy shift that would change the result if the wrong
  // sector were chosen. Orange at hue 30 with yellow_h 60 moves to 90, which is (0.5, 1, 0); red_h
  // 180 would have sent it to 210. For (0.8, 0.2, 0.4) the lightness is (0.8 + 0.2) / 2 = 0.5, the
  // grey left when saturation is removed.
  const Case cases[] = {
      {"defaults: unchanged", with(orange, {}), orange},
      {"red uses the red sector", with(red, {{"red_h", F(60)}, {"yellow_h", F(180)}}), AColor(1, 1, 0, 0.5f)},
      {"the master hue adds", with(red, {{"master_h", F(30)}, {"red_h", F(30)}}), AColor(1, 1, 0, 0.5f)},
      {"hue exactly 30 is yellow's", with(orange, {{"yellow_h", F(60)}, {"red_h", F(180)}}), AColor(0.5f, 1, 0, 1)},
      {"master_l 100 with red_l 100: white", with(red, {{"master_l", F(100)}, {"red_l", F(100)}}),
       AColor(1, 1, 1, 0.5f)},
      {"master_l -100: black", with(red, {{"master_l", F(-100)}, {"red_l", F(-100)}}), AColor(0, 0, 0, 0.5f)},
      {"master_s -100: grey at the input's lightness", with(AColor(0.8f, 0.2f, 0.4f, 1), {{"master_s", F(-100)}}),
       AColor(0.5f, 0.5f, 0.5f, 1)},
      {"a grey uses the red sector", with(AColor(0.4f, 0.4f, 0.4f, 1), {{"red_l", F(50)}, {"blue_l", F(-90)}}),
       AColor(0.55f, 0.55f, 0.55f, 1)},
      {"no input: opaque black", {}, AColor(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colourOf("TexXSIHLSAdjust", c.params), c.expected, 1e-5f);
  }
  // The sectors by hue: 330 to 30 red, then 60 degrees each.
  struct {
    float hue;
    // Sector numbers follow the hue circle, so yellow is 1 and green 2. The parameters are listed
    // as red, green, blue, cyan, yellow, magenta, so the two orders must not be mixed when
    // indexing.
    int sector;
  } sectors[] = {{0, 0}, {29.9f, 0}, {30, 1}, {89.9f, 1}, {90, 2}, {150, 3}, {210, 4}, {270, 5}, {329.9f, 5},
                 {330, 0}, {359.9f, 0}, {-1, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  // Both sides of a border are tried, since the lower edge belongs to the sector it opens. The -1
  // of a grey and a NaN hue must also give a valid sector, and both fall to red.
  for (const auto& s : sectors) {
    SCOPED_TRACE(s.hue);
    EXPECT_EQ(TUtils::TexXSIHLSAdjust::sectorOf(s.hue), s.sector);
  }
  expectColourBounds("TexXSIHLSAdjust", {}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1));
}

TEST(TexXSIColorBalance, ShadowsMidtonesHighlights) {
  auto with = [](const AColor& in, Params p) {
    p.push_back({"xsi_color", AC(in.color.r, in.color.g, in.color.b, in.alpha)});
    return p;
  };
  // The midtone weight, a parabola that peaks at 0.6666667 for x = 0.5 and falls off evenly on
  // both sides. At 0.25 it is 0.6666667 * (1 - 0.0625) = 0.625.
  auto mid = [](float x) { return 0.6666667f * (1 - (x - 0.5f) * (x - 0.5f)); };
  struct Case {
    const char* label;
    Params params;
    AColor expected;
  };
  // Amounts are scaled by 255. So 127.5 adds half the weight: 0.25 + 0.5 * 0.625 = 0.5625. The
  // curve depends on the sign for shadows: 255 uses mid and gives 0.25 + 0.625 = 0.875, while -255
  // on 0.5 subtracts 1.075 - 1/9, about 0.964, and is clamped to 0. For highlights on 0 the weight
  // is 1.075 - 1 = 0.075.
  const Case cases[] = {
      {"all zero: the input clamped", with(AColor(1.3f, -0.2f, 0.5f, 0.7f), {}), AColor(1, 0, 0.5f, 0.7f)},
      {"highlights_red 255 on r = 0: lowH(0)", with(AColor(0, 0.3f, 0.6f, 1), {{"highlights_red", F(255)}}),
       AColor(0.075f, 0.3f, 0.6f, 1)},
      {"shadows_green -255: lowS", with(AColor(0, 0.5f, 0, 1), {{"shadows_green", F(-255)}}),
       AColor(0, std::clamp(0.5f - (1.075f - 1 / (16 * 0.5f + 1)), 0.0f, 1.0f), 0, 1)},
      {"midtones_blue 127.5", with(AColor(0, 0, 0.25f, 1), {{"midtones_blue", F(127.5)}}),
       AColor(0, 0, 0.25f + 0.5f * mid(0.25f), 1)},
      {"shadows_red 255 uses mid", with(AColor(0.25f, 0, 0, 1), {{"shadows_red", F(255)}}),
       AColor(0.25f + mid(0.25f), 0, 0, 1)},
      {"no input: opaque black", {}, AColor(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colourOf("TexXSIColorBalance", c.params), c.expected, 1e-5f);
  }
  // preserve_value keeps the input's lightness 0.4 while the midtones
  // lighten the colour, and keeps the balanced hue.
  const Params lighter = with(AColor(0.2f, 0.4f, 0.6f, 1),
                              {{"midtones_red", F(200)}, {"midtones_green", F(120)}, {"midtones_blue", F(60)}});
  // The same settings are evaluated twice, first without and then with preserve_value. The free
  // result supplies the hue and saturation that the held one must keep.
  const AColor free = colourOf("TexXSIColorBalance", lighter);
  Params kept = lighter;
  kept.push_back({"preserve_value", I(1)});
  const AColor held = colourOf("TexXSIColorBalance", kept);
  const TUtils::xsihls::HLS a = rgbToHLS(free.color.r, free.color.g, free.color.b);
  const TUtils::xsihls::HLS b = rgbToHLS(held.color.r, held.color.g, held.color.b);
  // Makes sure the midtones really raised the lightness, to about 0.72 here. Otherwise the check
  // for 0.4 below would hold even if preserve_value did nothing.
  EXPECT_GT(a.l, 0.5f);
  EXPECT_NEAR(b.l, 0.4f, 1e-5f);
  // Hue is in degrees, so its tolerance is wider than that of lightness. Neither hue is near 0, so
  // a plain difference is enough.
  EXPECT_NEAR(b.h, a.h, 1e-3f);
  EXPECT_NEAR(b.s, a.s, 1e-4f);
  expectColourBounds("TexXSIColorBalance", {}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1));
}

// ---- colour utility nodes ----

TEST(XSIColourUtilityNodes, IntensityMixKeyerSwitchInvert) {
  // Each channel sits on a limit: red equals the minimum, green and blue equal the maximum, so the
  // base case proves that both ends are inclusive. Alpha 0.9 lies above the maximum 0.5 and
  // therefore decides the result once alpha is tested.
  const Params keyer = {{"xsi_color", AC(0.2f, 0.5f, 0.8f, 0.9f)}, {"min_thresh", AC(0.2f, 0.4f, 0.5f, 0)},
                        {"max_thresh", AC(0.3f, 0.5f, 0.8f, 0.5f)}, {"inrange", AC(1, 0, 0, 1)},
                        {"outrange", AC(0, 0, 1, 0.5f)}};
  // Extra entries go at the end, and a repeated name relies on the last one winning. The
  // out-of-range row depends on this, as it adds a second xsi_color to the one already in keyer.
  auto with = [](Params p, const Params& more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  Params sw;
  // Literals live for the whole program, so a Params entry can refer to these names without
  // outliving a temporary string.
  static const char* const cases8[] = {"color0", "color1", "color2", "color3", "color4", "color5", "color6", "color7"};
  // Red is 0.1 * k, so the result shows which case was chosen, and the green default cannot be
  // mistaken for any of them.
  for (int k = 0; k < 8; k++) sw.push_back({cases8[k], AC(0.1f * k, 0, 0, 1)});
  sw.push_back({"default_color", AC(0, 1, 0, 1)});
  struct Case {
    const char* label;
    const char* type;
    Params params;
    AColor expected;
  };
  // With use_alpha, mix puts the scaled alpha 0.4 * 0.5 = 0.2 in all channels and ignores the
  // inversion. Inverting 1.5 gives -0.5, which is cut to 0. When value1 and value5 both match, the
  // lower case wins. An unconnected input gives opaque black for intensity and mix, but
  // transparent black for the keyer and the switch.
  const Case cases[] = {
      {"intensity of white times 2", "TexXSIIntensity", {{"xsi_color", AC(1, 1, 1, 0.3f)}, {"factor", F(2)}},
       AColor(2, 2, 2, 0.3f)},
      {"intensity weights", "TexXSIIntensity", {{"xsi_color", AC(1, 0, 0, 1)}}, AColor(0.299f, 0.299f, 0.299f, 1)},
      {"intensity without input", "TexXSIIntensity", {}, AColor(0, 0, 0, 1)},
      {"mix: scale 2", "TexXSIColorMix", {{"xsi_color", AC(0.1f, 0.2f, 0.3f, 0.4f)}, {"xsi_scale", F(2)}},
       AColor(0.2f, 0.4f, 0.6f, 0.8f)},
      {"mix: use_alpha wins over xsi_invert", "TexXSIColorMix",
       {{"xsi_color", AC(0.1f, 0.2f, 0.3f, 0.4f)}, {"xsi_scale", F(0.5)}, {"use_alpha", B(true)},
        {"xsi_invert", B(true)}},
       AColor(0.2f, 0.2f, 0.2f, 0.2f)},
      {"mix: inverted, 1.5 becomes 0", "TexXSIColorMix",
       {{"xsi_color", AC(1.5f, 0.25f, 0, 0.4f)}, {"xsi_invert", B(true)}, {"fix_alpha_to_1", B(true)}},
       AColor(0, 0.75f, 1, 1)},
      {"mix without input", "TexXSIColorMix", {}, AColor(0, 0, 0, 1)},
      {"keyer: at the thresholds, alpha untested", "TexXSIRGBAKeyer", keyer, AColor(1, 0, 0, 1)},
      {"keyer: alpha tested", "TexXSIRGBAKeyer", with(keyer, {{"alpha", I(1)}}), AColor(0, 0, 1, 0.5f)},
      {"keyer: out of range", "TexXSIRGBAKeyer", with(keyer, {{"xsi_color", AC(0.31f, 0.5f, 0.8f, 0.9f)}}),
       AColor(0, 0, 1, 0.5f)},
      {"keyer: four of five inputs", "TexXSIRGBAKeyer",
       {{"xsi_color", AC(0.2f, 0.5f, 0.8f, 1)}, {"min_thresh", AC(0, 0, 0, 0)}, {"max_thresh", AC(1, 1, 1, 1)},
        {"inrange", AC(1, 0, 0, 1)}},
       AColor(0, 0, 0, 0)},
      {"switch: defaults, switch_value 3", "TexColorSwitch", with(sw, {{"switch_value", I(3)}}),
       AColor(0.3f, 0, 0, 1)},
      {"switch: value1 = value5 = 9", "TexColorSwitch",
       with(sw, {{"value1", I(9)}, {"value5", I(9)}, {"switch_value", I(9)}}), AColor(0.1f, 0, 0, 1)},
      {"switch: -1 gives the default", "TexColorSwitch", with(sw, {{"switch_value", I(-1)}}), AColor(0, 1, 0, 1)},
      {"switch: a chosen case not connected", "TexColorSwitch", {{"switch_value", I(2)}}, AColor(0, 0, 0, 0)},
      {"switch: no default connected", "TexColorSwitch", {{"switch_value", I(20)}}, AColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colourOf(c.type, c.params), c.expected, 1e-6f);
  }
  expectColourBounds("TexXSIIntensity", {{"xsi_color", AC(1, 1, 1, 1)}, {"factor", F(2)}}, AColor(0, 0, 0, 0),
                     AColor(1, 1, 1, 1));
  expectColourBounds("TexXSIColorMix", {}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1));
  expectColourBounds("TexXSIRGBAKeyer", {}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1));
  expectColourBounds("TexColorSwitch", {{"switch_value", I(2)}}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1));
  // The inversion is 1 - x with a floor at 0 and no ceiling, so 1.25 gives 0 and -1 gives 2. A
  // missing input yields 0, not the 1 that inverting 0 would give.
  struct Value {
    const char* label;
    Params params;
    float expected;
  } values[] = {
      {"1.25 inverted: 0", {{"input", F(1.25)}}, 0},
      {"0.25 inverted: 0.75", {{"input", F(0.25)}}, 0.75f},
      {"-1 inverted: 2", {{"input", F(-1)}}, 2},
      {"no input: 0", {}, 0},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.label);
    EXPECT_FLOAT_EQ(valueOf("TexXSIScalarInvert", v.params), v.expected);
  }
  expectValueBounds("TexXSIScalarInvert", {{"input", F(-1)}}, 0, 1);
}

// ---- conversions ----

TEST(XSIConversionNodes, ScalarsColoursAlphaVectors) {
  // The divisor follows the channels used: 1.8 / 3 = 0.6, and with alpha 2.8 / 4 = 0.7. A missing
  // mult counts as 1, but a missing colour gives 0 whatever the multiplier.
  struct Value {
    const char* label;
    Params params;
    float expected;
  } values[] = {
      {"the mean of r, g, b", {{"clr_txt", AC(0.3f, 0.6f, 0.9f, 1)}}, 0.6f},
      {"with alpha", {{"clr_txt", AC(0.3f, 0.6f, 0.9f, 1)}, {"use_alpha", I(1)}}, 0.7f},
      {"times mult", {{"clr_txt", AC(0.3f, 0.6f, 0.9f, 1)}, {"mult", F(2)}}, 1.2f},
      {"no colour: 0 whatever mult", {{"mult", F(3)}}, 0},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.label);
    EXPECT_FLOAT_EQ(valueOf("TexColor2Scalar", v.params), v.expected);
  }
  expectValueBounds("TexColor2Scalar", {{"clr_txt", AC(0.3f, 0.6f, 0.9f, 1)}}, -1, 1);
  struct Case {
    const char* label;
    const char* type;
    Params params;
    AColor expected;
  };
  // The normal map method decodes with 2x - 1 before scaling: 0.25 becomes -0.5 and then -1 at
  // scale 2. Alpha is not decoded but is scaled, so 0.5 becomes 1. In color2alpha a connected
  // colour gives alpha times intensity in all four channels, 0.4 * 0.5 = 0.2, while without one
  // the intensity goes to alpha alone.
  const Case cases[] = {
      {"scalar2color: the colour wins", "TexXSIScalar2Color",
       {{"clr_txt", AC(0.1f, 0.2f, 0.3f, 0.9f)}, {"float_txt", F(0.7)}, {"alpha", F(0.5)}},
       AColor(0.1f, 0.2f, 0.3f, 0.5f)},
      {"scalar2color: the scalar", "TexXSIScalar2Color", {{"float_txt", F(0.7)}}, AColor(0.7f, 0.7f, 0.7f, 1)},
      {"scalar2color: neither", "TexXSIScalar2Color", {{"alpha", F(0.25)}}, AColor(0, 0, 0, 0.25f)},
      {"color2alpha: no colour, intensity 0.5", "texXSIColor2Alpha", {{"intensity_txt", F(0.5)}},
       AColor(0, 0, 0, 0.5f)},
      {"color2alpha: alpha 0.4", "texXSIColor2Alpha", {{"clr_txt", AC(1, 0, 0, 0.4f)}},
       AColor(0.4f, 0.4f, 0.4f, 0.4f)},
      {"color2alpha: alpha 0.4, intensity 0.5", "texXSIColor2Alpha",
       {{"clr_txt", AC(1, 0, 0, 0.4f)}, {"intensity_txt", F(0.5)}}, AColor(0.2f, 0.2f, 0.2f, 0.2f)},
      {"color2vector: direct", "texXSIColor2Vector", {{"clr_txt", AC(0.5f, 0.5f, 1, 0.5f)}},
       AColor(0.5f, 0.5f, 1, 0.5f)},
      {"color2vector: normal map", "texXSIColor2Vector", {{"clr_txt", AC(0.5f, 0.5f, 1, 0.5f)}, {"method", I(1)}},
       AColor(0, 0, 1, 0.5f)},
      {"color2vector: method 2 copies", "texXSIColor2Vector", {{"clr_txt", AC(0.5f, 0.5f, 1, 0.5f)}, {"method", I(2)}},
       AColor(0.5f, 0.5f, 1, 0.5f)},
      {"color2vector: scaled", "texXSIColor2Vector",
       {{"clr_txt", AC(0.25f, 0.5f, 1, 0.5f)}, {"method", I(1)}, {"output_scale", F(2)}}, AColor(-1, 0, 2, 1)},
      {"color2vector: no colour", "texXSIColor2Vector", {}, AColor(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colourOf(c.type, c.params), c.expected, 1e-6f);
  }
  // For constant inputs these conversions report tight bounds, with low and high equal to the
  // value itself. The alpha parameter is included in them.
  expectColourBounds("TexXSIScalar2Color", {{"float_txt", F(0.7)}, {"alpha", F(0.5)}}, AColor(0.7f, 0.7f, 0.7f, 0.5f),
                     AColor(0.7f, 0.7f, 0.7f, 0.5f));
  expectColourBounds("texXSIColor2Alpha", {{"clr_txt", AC(1, 0, 0, 0.4f)}}, AColor(0.4f, 0.4f, 0.4f, 0.4f),
                     AColor(0.4f, 0.4f, 0.4f, 0.4f));
  expectColourBounds("texXSIColor2Alpha", {}, AColor(0, 0, 0, 1), AColor(0, 0, 0, 1));
  // Without a colour the bounds start from black, which the normal map method decodes to 2 * 0 - 1
  // = -1 in each colour channel. Alpha stays 1.
  expectColourBounds("texXSIColor2Vector", {{"method", I(1)}}, AColor(-1, -1, -1, 1), AColor(-1, -1, -1, 1));
}

// ---- math ----

TEST(XSIMathNodes, OperationsClipsAndRemaps) {
  // Division treats a tiny divisor as zero and returns 0 instead of a huge quotient. The -1
  // divisor shows that the test is on magnitude, not on being below a threshold. The displacement
  // limit cuts from above, so a limit of 0 turns 0.5 into 0 but leaves -0.5. An op outside 0 to 5
  // on the first frame has no earlier operation to fall back on and gives 0.
  struct Value {
    const char* label;
    const char* type;
    Params params;
    float expected;
  } values[] = {
      {"add", "TexScalarMathBasic", {{"input1", F(0.5)}, {"input2", F(0.25)}}, 0.75f},
      {"subtract", "TexScalarMathBasic", {{"op", I(1)}, {"input1", F(0.5)}, {"input2", F(0.25)}}, 0.25f},
      {"multiply", "TexScalarMathBasic", {{"op", I(2)}, {"input1", F(0.5)}, {"input2", F(3)}}, 1.5f},
      {"divide by 5e-7: 0", "TexScalarMathBasic", {{"op", I(3)}, {"input1", F(0.5)}, {"input2", F(5e-7)}}, 0},
      {"divide by -1: -x", "TexScalarMathBasic", {{"op", I(3)}, {"input1", F(0.5)}, {"input2", F(-1)}}, -0.5f},
      {"minimum", "TexScalarMathBasic", {{"op", I(4)}, {"input1", F(0.5)}, {"input2", F(-2)}}, -2},
      {"maximum", "TexScalarMathBasic", {{"op", I(5)}, {"input1", F(0.5)}, {"input2", F(-2)}}, 0.5f},
      {"max_displacement -1 never clips", "TexScalarMathBasic",
       {{"input1", F(50)}, {"max_displacement", F(-1)}}, 50},
      {"max_displacement 0 clips a positive result", "TexScalarMathBasic",
       {{"input1", F(0.5)}, {"max_displacement", F(0)}}, 0},
      {"max_displacement 0 keeps a negative one", "TexScalarMathBasic",
       {{"input1", F(-0.5)}, {"max_displacement", F(0)}}, -0.5f},
      {"an op out of range on the first frame: 0", "TexScalarMathBasic", {{"op", I(7)}, {"input1", F(0.5)}}, 0},
      {"remap, nothing connected: 0.5", "TexInterpLinear", {}, 0.5f},
      {"remap, an empty old range: 0", "TexInterpLinear", {{"oldrange_min", F(0.3)}, {"oldrange_max", F(0.3)}}, 0},
      {"remap, input 2: 1.4 unclamped", "TexInterpLinear", {{"input", F(2)}}, 1.4f},
      {"restrict, no input: 0", "TexDisplacacementRestrict", {}, 0},
      {"restrict at 0.3", "TexDisplacacementRestrict", {{"input_tex", F(0.5)}, {"max_displacement", F(0.3)}}, 0.3f},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.label);
    EXPECT_FLOAT_EQ(valueOf(v.type, v.params), v.expected);
  }
  // An op out of range keeps the previous frame's operation.
  {
    // The first frame, begun by the constructor, establishes multiply: 0.5 * 3 = 1.5. This needs
    // one rig kept across frames, which valueOf cannot provide.
    NodeRig rig("TexScalarMathBasic", {{"op", I(2)}, {"input1", F(0.5)}, {"input2", F(3)}});
    // The new op is set before frame(), so that the next frame picks it up. Being out of range, it
    // leaves multiply in force and the value at 1.5.
    rig.node.set("op", I(9));
    rig.frame();
    EXPECT_FLOAT_EQ(rig.value(), 1.5f);
    // Going back to a valid op proves that the node still follows its parameter: add gives 0.5 + 3
    // = 3.5.
    rig.node.set("op", I(0));
    rig.frame();
    EXPECT_FLOAT_EQ(rig.value(), 3.5f);
  }
  // Restricting cuts both ends of the bounds at the limit: 0 to 2 becomes 0 to 0.5 for a limit of
  // 0.5, and collapses to -0.5 for -0.5. The default -1 means no limit, yet not every negative
  // value does. For the remap, the input's bounds of 2 to 2 are stretched to take in its result
  // 1.4.
  struct Bounds {
    const char* label;
    const char* type;
    Params params;
    float lo, hi;
  } bounds[] = {
      {"before any operation: 0", "TexScalarMathBasic", {{"op", I(-3)}, {"input1", F(2)}}, 0, 0},
      {"add of constants", "TexScalarMathBasic", {{"input1", F(2)}, {"input2", F(1)}}, 3, 3},
      {"clipped", "TexScalarMathBasic", {{"input1", F(2)}, {"max_displacement", F(0.5)}}, 0.5f, 0.5f},
      {"restrict, no input", "TexDisplacacementRestrict", {}, 0, 2},
      {"restrict with a limit 0.5", "TexDisplacacementRestrict", {{"max_displacement", F(0.5)}}, 0, 0.5f},
      {"restrict with a limit -0.5", "TexDisplacacementRestrict", {{"max_displacement", F(-0.5)}}, -0.5f, -0.5f},
      {"remap: the input's bounds, widened to its value 1.4", "TexInterpLinear", {{"input", F(2)}}, 1.4f, 2},
      {"remap, nothing connected: 0 to 1", "TexInterpLinear", {}, 0, 1},
      {"remap, an empty old range: 0 within 0 to 1", "TexInterpLinear", {{"oldrange_max", F(0)}}, 0, 1},
  };
  for (const Bounds& b : bounds) {
    SCOPED_TRACE(b.label);
    expectValueBounds(b.type, b.params, b.lo, b.hi);
  }
  // A divisor whose bounds reach 0: the bounds are unbounded. The world
  // uvw generator's value is not constant, so its bounds are wide.
  {
    NodeRig rig("TexScalarMathBasic", {{"op", I(3)}, {"input1", F(1)}});
    float lo, hi;
    rig.scalar()->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);  // the divisor is 0 everywhere: so is the quotient
  }
  // The alpha switch decides whether alpha joins the operation or is copied from input1: 0.4 stays
  // 0.4, or becomes 0.4 + 0.5 = 0.9. Division guards each channel separately, so the divisor (2,
  // 0.5, 1e-7, 0) gives 0.25 and 1 in the first two channels and 0 in the others. An unconnected
  // input is (0, 0, 0, 1), which is why multiplying two of them keeps alpha at 1.
  struct Colour {
    const char* label;
    Params params;
    AColor expected;
  } colours[] = {
      {"add, alpha off: input 1's alpha", {{"input1", AC(0.1f, 0.2f, 0.3f, 0.4f)}, {"input2", AC(0.5f, 0.5f, 0.5f, 0.5f)}},
       AColor(0.6f, 0.7f, 0.8f, 0.4f)},
      {"add, alpha on",
       {{"alpha", B(true)}, {"input1", AC(0.1f, 0.2f, 0.3f, 0.4f)}, {"input2", AC(0.5f, 0.5f, 0.5f, 0.5f)}},
       AColor(0.6f, 0.7f, 0.8f, 0.9f)},
      {"divide, alpha on, divisor alpha 0",
       {{"op", I(3)}, {"alpha", B(true)}, {"input1", AC(0.5f, 0.5f, 0.5f, 0.5f)}, {"input2", AC(2, 0.5f, 1e-7f, 0)}},
       AColor(0.25f, 1, 0, 0)},
      {"multiply unconnected: (0, 0, 0, 1) each", {{"op", I(2)}, {"alpha", B(true)}}, AColor(0, 0, 0, 1)},
      {"an op out of range on the first frame", {{"op", I(6)}, {"input1", AC(1, 1, 1, 1)}}, AColor(0, 0, 0, 0)},
  };
  for (const Colour& c : colours) {
    SCOPED_TRACE(c.label);
    expectColor(colourOf("TexColorMathBasic", c.params), c.expected, 1e-6f);
  }
  // An invalid op on the first frame gives zero bounds, alpha included, in line with the zero
  // colour it evaluates to.
  expectColourBounds("TexColorMathBasic", {{"op", I(8)}}, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0));
  // The bounds of two unconnected inputs multiply to a single point, with alpha 1 * 1 = 1, and so
  // match the colour in the multiply row above.
  expectColourBounds("TexColorMathBasic", {{"op", I(2)}, {"alpha", B(true)}}, AColor(0, 0, 0, 1), AColor(0, 0, 0, 1));
}

}  // namespace xsicolournodes
