// TexLayeredMax through texprobe and the loaded tesk_TexMax: the 25 blend
// modes of one layer over another, the stack's compositing with masks,
// opacities and alpha, the composited bump, and the bounds of each mode,
// on test textures of given colours, bumps and ranges; the values are
// worked by hand.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace textest;

namespace {

std::string numberList(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(9);
  s << "[";
  for (size_t i = 0; i < v.size(); i++) s << (i ? ", " : "") << v[i];
  s << "]";
  return s.str();
}

// A TestCommonTexture of a given raw colour, alpha and bump.
std::string layer(const std::string& name, const Color& c, float a = 1, const Vector& bump = Vector(0, 0, 0)) {
  // The alpha is a bare number in the JSON, not a list: numberList gives "[0.5]" and the substr
  // drops the bracket at each end, leaving "0.5" with the same nine digits as the colours.
  return "{\"type\": \"TestCommonTexture\", \"name\": \"" + name + "\", \"params\": {\"raw_color\": " +
         numberList({c.r, c.g, c.b}) + ", \"raw_alpha\": " + numberList({a}).substr(1, numberList({a}).size() - 2) +
         ", \"raw_bump\": " + numberList({bump.x, bump.y, bump.z}) + "}}";
}

std::string references(const std::vector<std::string>& names) {
  std::string s = "[";
  // The "@" in front of a name makes the string a reference to another plug-in of the scene. The
  // comma goes before every name but the first, so {"b", "a"} becomes ["@b", "@a"] and an empty
  // list stays "[]".
  for (size_t i = 0; i < names.size(); i++) s += (i ? ", \"@" : "\"@") + names[i] + "\"";
  return s + "]";
}

// The layered texture "stack" of the named layers, with its other parameters
// as JSON members (may be empty).
std::string stack(const std::vector<std::string>& names, const std::string& more) {
  // The first name is the bottom layer, and masks, blend_modes and opacities in `more` are matched
  // to the names by position. The comma before `more` is added here, so callers pass the members
  // without a leading one.
  return "{\"type\": \"TexLayeredMax\", \"name\": \"stack\", \"params\": {\"textures\": " + references(names) +
         (more.empty() ? "" : ", " + more) + "}}";
}

// a over b (both opaque) by `mode`: the stack's colour is the blend itself.
std::vector<double> blendOf(int mode, const Color& a, const Color& b) {
  // b is listed first and so lies below; its mode 0 just lays it down, and `mode` belongs to a.
  // Opacities, masks and the stack's alpha are left out, so nothing but the blend shapes the
  // result.
  const std::string plugins =
      layer("b", b) + ", " + layer("a", a) + ", " + stack({"b", "a"}, "\"blend_modes\": [0, " + std::to_string(mode) + "]");
  const ProbeRun run = probeScene(plugins, "stack", "", {"0 0 0"});
  // With no answer from the probe this returns an empty vector, as answers[0] would not exist.
  return run.answers.empty() ? std::vector<double>() : run.answers[0];
}

// One call of blendOf per row checks three channels at once, so each colour pair is chosen to send
// its channels down different branches of a mode.
TEST(TexLayeredMax, BlendModes) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  struct Case {
    const char* label;
    int mode;
    Color a, b;
    Color want;  // the result is opaque
  };
  // Per channel three pairs: r (0.2 over 0.7), g (0.6 over 0.3), b (0.8 over 0.5).
  const Color pa(0.2f, 0.6f, 0.8f), pb(0.7f, 0.3f, 0.5f);
  // Mode 17's pairs where b wins: a below 0.5 but above b, above 0.5 but below b, a = 0.5.
  const Color qa(0.4f, 0.7f, 0.5f), qb(0.3f, 0.9f, 0.2f);
  // For the hue, saturation and value modes: red is hue 0, saturation 1, value 1, and teal is hue
  // 180, saturation 0.5, value 0.4. Mode 21 thus builds hue 0, saturation 0.5, value 0.4, which is
  // (0.4, 0.2, 0.2).
  const Color red(1, 0, 0), teal(0.2f, 0.4f, 0.4f);
  const Color white(1, 1, 1), grey(0.5f, 0.5f, 0.5f);
  // Some rows traced in the blue channel, a = 0.8 over b = 0.5: mode 6 is 1 - (1 - b) / a = 1 -
  // 0.625 = 0.375, mode 10 is b / (1 - a) = 2.5, capped at 1, and mode 20 is a + b - 2ab = 0.5.
  // The rows with a = 0 in mode 6 and a = 1 in mode 10 cover the zero divisors. Modes outside the
  // known range, -1 included, give black and not an error.
  const Case cases[] = {
      {"0 the layer", 0, pa, pb, pa},
      {"1 the average", 1, pa, pb, Color(0.45f, 0.45f, 0.65f)},
      {"1 grey over white", 1, grey, white, Color(0.75f, 0.75f, 0.75f)},
      {"2 the sum", 2, pa, pb, Color(0.9f, 0.9f, 1.3f)},
      {"3 b - a, negative channels shown as 0", 3, pa, pb, Color(0.5f, 0, 0)},
      {"3 grey out of white", 3, grey, white, grey},
      {"4 the smaller", 4, pa, pb, Color(0.2f, 0.3f, 0.5f)},
      {"5 the product", 5, pa, pb, Color(0.14f, 0.18f, 0.4f)},
      {"5 grey times white", 5, grey, white, grey},
      {"6 colour burn", 6, pa, pb, Color(0, 0, 0.375f)},
      {"6 a = 0 gives 0", 6, Color(0, 0, 0), Color(0.3f, 0.6f, 1), Color(0, 0, 0)},
      {"7 linear burn", 7, pa, pb, Color(0, 0, 0.3f)},
      {"8 the larger", 8, pa, pb, Color(0.7f, 0.6f, 0.8f)},
      {"9 screen", 9, pa, pb, Color(0.76f, 0.72f, 0.9f)},
      {"10 colour dodge, capped at 1", 10, pa, pb, Color(0.875f, 0.75f, 1)},
      {"10 a = 1 gives 1", 10, white, Color(0.3f, 0, 0.6f), white},
      {"11 the sum capped at 1", 11, pa, pb, Color(0.9f, 0.9f, 1)},
      {"12 twice the product capped", 12, pa, pb, Color(0.28f, 0.36f, 0.8f)},
      {"12 capped at 1", 12, Color(0.9f, 0.9f, 0.9f), Color(0.9f, 0.9f, 0.9f), white},
      {"13 product plus b capped", 13, pa, pb, Color(0.84f, 0.48f, 0.9f)},
      {"14 overlay: b above, at and below 0.5", 14, pa, pb, Color(0.52f, 0.36f, 0.8f)},
      {"14 clamped", 14, Color(1.5f, -1, 0.5f), Color(0.4f, 0.4f, 0.5f), Color(1, 0, 0.5f)},
      {"15 soft light: a below and above 0.5", 15, pa, pb,
       Color(0.574f, 0.3f + 0.2f * (std::sqrt(0.3f) - 0.3f), 0.5f + 0.6f * (std::sqrt(0.5f) - 0.5f))},
      {"15 clamped", 15, Color(3, -5, 0.2f), Color(0.25f, 0.5f, 0.5f), Color(1, 0, 0.35f)},
      {"16 hard light: a below and above 0.5", 16, pa, pb, Color(0.28f, 0.44f, 0.8f)},
      {"16 clamped", 16, Color(0.25f, 2, 0.5f), Color(8, 0.25f, 0.5f), Color(1, 1, 0.5f)},
      {"17 a where it is further from 0.5 on its side", 17, pa, pb, pa},
      {"17 b otherwise", 17, qa, qb, qb},
      {"18 hard mix: a + b above 1", 18, pa, pb, Color(0, 0, 1)},
      {"18 a + b = 1 gives 0", 18, Color(0.5f, 0.25f, 0.75f), Color(0.5f, 0.75f, 0.5f), Color(0, 0, 1)},
      {"19 the difference", 19, pa, pb, Color(0.5f, 0.3f, 0.3f)},
      {"20 exclusion", 20, pa, pb, Color(0.62f, 0.54f, 0.5f)},
      {"21 hue of a (red)", 21, red, teal, Color(0.4f, 0.2f, 0.2f)},
      {"21 hue of a (green, sector 2)", 21, Color(0, 1, 0), teal, Color(0.2f, 0.4f, 0.2f)},
      {"21 hue 210 (sector 3, half way)", 21, Color(0.2f, 0.6f, 1), teal, Color(0.2f, 0.3f, 0.4f)},
      {"21 hue -30 becomes 330 (sector 5)", 21, Color(1, 0, 0.5f), teal, Color(0.4f, 0.2f, 0.3f)},
      {"21 b grey: grey", 21, red, Color(0.3f, 0.3f, 0.3f), Color(0.3f, 0.3f, 0.3f)},
      {"22 saturation of a, hue and value of b", 22, red, teal, Color(0, 0.4f, 0.4f)},
      {"22 a grey: b's value as grey", 22, grey, teal, Color(0.4f, 0.4f, 0.4f)},
      {"23 hue and saturation of a, value of b", 23, red, teal, Color(0.4f, 0, 0)},
      {"24 value of a, hue and saturation of b", 24, red, teal, Color(0.5f, 1, 1)},
      {"25 black", 25, pa, pb, Color(0, 0, 0)},
      {"30 black", 30, pa, pb, Color(0, 0, 0)},
      {"-1 black", -1, pa, pb, Color(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The fourth number is the alpha, 1 because both layers are opaque. The tolerance leaves room
    // for float rounding, as the wanted values are worked in decimals.
    expectNumbers(blendOf(c.mode, c.a, c.b), {c.want.r, c.want.g, c.want.b, 1}, 2e-6);
  }
}

// A layer's weight w is its alpha times opacity times mask. Over a stack of alpha B it adds w ((1
// - B) own colour + B blend) to (1 - w) of what lies below. With nothing below, B is 0 and the
// mode drops out, which is why a single red layer stays red in modes 0, 6 and 30.
TEST(TexLayeredMax, Stack) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  struct Case {
    const char* label;
    std::string plugins;
    std::vector<double> want;
  };
  const Color red(1, 0, 0), white(1, 1, 1), grey(0.5f, 0.5f, 0.5f);
  // The three channels differ but have the mean 0.5, so a mask read from red or blue alone would
  // weigh 0.2 or 0.8 and fail the cases below.
  const std::string mask = "{\"type\": \"TestCommonTexture\", \"name\": \"m\", \"params\": {\"raw_color\": [0.2, 0.5, 0.8]}}";
  // The wanted colours are premultiplied by the stack's alpha: the layer of colour 0.5 alone at
  // weight 0.2 shows 0.1, and an alpha of 0.5 on opaque white halves all four numbers. The blend
  // itself sees the colour below at full strength, so a half opaque white bottom enters mode 3 as
  // 1 and not as 0.5.
  std::vector<Case> cases = {
      {"no layers", stack({}, ""), {0, 0, 0, 0}},
      {"one red layer, mode 0", layer("r", red) + ", " + stack({"r"}, "\"blend_modes\": [0]"), {1, 0, 0, 1}},
      {"one red layer, mode 6", layer("r", red) + ", " + stack({"r"}, "\"blend_modes\": [6]"), {1, 0, 0, 1}},
      {"one red layer, mode 30", layer("r", red) + ", " + stack({"r"}, "\"blend_modes\": [30]"), {1, 0, 0, 1}},
      {"one red layer, the default mode", layer("r", red) + ", " + stack({"r"}, ""), {1, 0, 0, 1}},
      {"grey over white at opacity 0.5, mode 0",
       layer("w", white) + ", " + layer("g", grey) + ", " +
           stack({"w", "g"}, "\"blend_modes\": [0, 0], \"opacities\": [1, 0.5]"),
       {0.75, 0.75, 0.75, 1}},
      // Premultiplied 0.25 at alpha 0.5 is 0.5: added to white it gives 1.5,
      // which counts with 0.5 * 0.8 * 0.5 (the mask's mean) = 0.2.
      {"alpha 0.5, RGB 0.25: used as 0.5 with alpha 0.5 * opacity * mask",
       layer("w", white) + ", " + layer("h", Color(0.25f, 0.25f, 0.25f), 0.5f) + ", " + mask + ", " +
           stack({"w", "h"}, "\"masks\": [\"@w\", \"@m\"], \"blend_modes\": [0, 2], \"opacities\": [1, 0.8]"),
       {0.2 * 1.5 + 0.8, 0.2 * 1.5 + 0.8, 0.2 * 1.5 + 0.8, 1}},
      {"the same alone: its colour at alpha 0.2",
       layer("h", Color(0.25f, 0.25f, 0.25f), 0.5f) + ", " + mask + ", " +
           stack({"h"}, "\"masks\": [\"@m\"], \"opacities\": [0.8]"),
       {0.1, 0.1, 0.1, 0.2}},
      // The mask halves the white bottom; the red top has no mask and covers it.
      {"masks shorter than the layers",
       layer("w", white) + ", " + layer("r", red) + ", " + mask + ", " +
           stack({"w", "r"}, "\"masks\": [\"@m\"], \"blend_modes\": [0, 0]"),
       {1, 0, 0, 1}},
      // White - red = (0, 1, 1) counts half, the red layer's own colour the other half.
      {"half a white bottom under red: the blend counts half",
       layer("w", white) + ", " + layer("r", red) + ", " + mask + ", " +
           stack({"w", "r"}, "\"masks\": [\"@m\"], \"blend_modes\": [0, 3]"),
       {0.5, 0.5, 0.5, 1}},
      {"a bottom layer of opacity 0", layer("w", white) + ", " + stack({"w"}, "\"opacities\": [0]"), {0, 0, 0, 0}},
      {"alpha 0.5 on an opaque stack", layer("w", white) + ", " + stack({"w"}, "\"alpha\": 0.5"),
       {0.5, 0.5, 0.5, 0.5}},
      {"modes shorter than the layers: the rest average",
       layer("w", white) + ", " + layer("g", grey) + ", " + stack({"w", "g"}, "\"blend_modes\": [5]"),
       {0.75, 0.75, 0.75, 1}},
      // Mode 30 blends to black, which counts as much as the stack below is
      // opaque: half, over a white bottom of opacity 0.5.
      {"mode 30: black, its alpha counted",
       layer("w", white) + ", " + layer("r", red) + ", " +
           stack({"w", "r"}, "\"blend_modes\": [0, 30], \"opacities\": [0.5, 1]"),
       {0.5, 0, 0, 1}},
      {"mode 30 at opacity 0.5 over white",
       layer("w", white) + ", " + layer("r", red) + ", " +
           stack({"w", "r"}, "\"blend_modes\": [0, 30], \"opacities\": [1, 0.5]"),
       {0.5, 0.5, 0.5, 1}},
      {"a UVW generator in the list is no layer",
       "{\"type\": \"UVWGenObjectBBox\", \"name\": \"gen\", \"params\": {}}, " + layer("r", red) + ", " +
           stack({"gen", "r"}, ""),
       {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProbeRun run = probeScene(c.plugins, "stack", "", {"0 0 0"});
    // An assertion and not an expectation, because the next line reads answers[0].
    ASSERT_EQ(run.answers.size(), 1u);
    expectNumbers(run.answers[0], c.want, 2e-6);
  }
}

// The bump of the stack follows from how its composited intensity changes over a small step, so
// these cases check that opacity, mode and colour all reach the bump and not just the layers' own
// vectors.
TEST(TexLayeredMax, Bump) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  struct Case {
    const char* label;
    std::string plugins;
    std::vector<double> want;
    double tolerance;
  };
  // The means of the two colours are 0.5 and 0.45; they differ so that swapping the weights of g1
  // and g2 in the product would show.
  const Color c1(0.4f, 0.5f, 0.6f), c2(0.3f, 0.6f, 0.45f);
  const Vector g1(0.5f, -0.25f, 1), g2(-0.5f, 0.75f, 0.25f);
  // Multiplied: 10 (K - Kc) = mean(g2 c1 + g1 c2) - 0.1 g1 g2 per axis.
  const float m1 = c1.intensity(), m2 = c2.intensity();
  // Here a is the first layer's bump and b the second's along one axis. The y axis gives 0.75 *
  // 0.5 - 0.25 * 0.45 + 0.1 * 0.25 * 0.75 = 0.28125. The last term comes from the finite step of
  // 0.1 and would be missing from an exact derivative.
  auto product = [&](float a, float b) { return double(b * m1 + a * m2 - 0.1f * a * b); };
  // The cases with two layers have the looser tolerance of 2e-5: a difference of nearly equal
  // intensities is multiplied by 10, and its rounding error with it.
  const std::vector<Case> cases = {
      {"no layers: zero", stack({}, ""), {0, 0, 0}, 1e-6},
      {"one layer: its own", layer("a", c1, 1, g1) + ", " + stack({"a"}, ""), {g1.x, g1.y, g1.z}, 1e-6},
      {"an opaque mode-0 layer over another: the top layer's",
       layer("a", c1, 1, g1) + ", " + layer("b", c2, 1, g2) + ", " + stack({"a", "b"}, "\"blend_modes\": [0, 0]"),
       {g2.x, g2.y, g2.z}, 2e-5},
      {"a multiplied pair: the product rule, less the second-order term",
       layer("a", c1, 1, g1) + ", " + layer("b", c2, 1, g2) + ", " + stack({"a", "b"}, "\"blend_modes\": [0, 5]"),
       {product(g1.x, g2.x), product(g1.y, g2.y), product(g1.z, g2.z)}, 2e-5},
      {"a bottom of opacity 0: zero",
       layer("a", c1, 1, g1) + ", " + stack({"a"}, "\"opacities\": [0]"), {0, 0, 0}, 1e-6},
      {"a negative stack colour: zero",
       layer("a", Color(-0.5f, -0.5f, -0.5f), 1, g1) + ", " + stack({"a"}, ""), {0, 0, 0}, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // With -bump the probe answers with the three components of the bump vector, where the other
    // tests get a colour and its alpha.
    const ProbeRun run = probeScene(c.plugins, "stack", "-bump", {"0 0 0"});
    ASSERT_EQ(run.answers.size(), 1u);
    expectNumbers(run.answers[0], c.want, c.tolerance);
  }
}

// Unlike the tests above, this one makes the textures in its own process and calls
// getTexColorBounds directly.
TEST(TexLayeredMax, Bounds) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  // The rig makes its layers from the test library in this process, so that library has to be
  // loaded here as well as tesk_TexMax.
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  // Below: RGB [0.1, 0.3], alpha [0.5, 1]; above: RGB [0.2, 0.6], alpha [0.25, 0.5].
  const AColor bmin(0.1f, 0.1f, 0.1f, 0.5f), bmax(0.3f, 0.3f, 0.3f, 1);
  // The alpha range of the upper layer differs from its RGB range, so a rule that mixed up the two
  // would show. In mode 3, for instance, the lowest RGB is 0.1 * (1 - 0.5) = 0.05 and the lowest
  // alpha 0.5 * (1 - 0.5) = 0.25.
  const AColor tmin(0.2f, 0.2f, 0.2f, 0.25f), tmax(0.6f, 0.6f, 0.6f, 0.5f);
  struct Case {
    const char* label;
    int mode;
    AColor lo, hi;
  };
  // Each rule works on the bottom's bounds (mode 0: replaced by them).
  const Case cases[] = {
      {"0 replace", 0, tmin, tmax},
      // RGB: l + x (1 - la), largest 0.6 + 0.3 * 0.75; alpha 1 - (1 - x)(1 - la)
      // from 0.625 to 1; the old bounds are candidates too.
      {"1 over", 1, AColor(0.1f, 0.1f, 0.1f, 0.5f), AColor(0.825f, 0.825f, 0.825f, 1)},
      // x la on all four: the bottom's bounds, the old ones included.
      {"2 in", 2, AColor(0.025f, 0.025f, 0.025f, 0.125f), AColor(0.3f, 0.3f, 0.3f, 1)},
      {"3 out", 3, AColor(0.05f, 0.05f, 0.05f, 0.25f), AColor(0.3f, 0.3f, 0.3f, 1)},
      // amin + lmin lmin.a = 0.1 + 0.05; amax + lmax lmax.a = 0.3 + 0.3; alpha kept.
      {"4 add", 4, AColor(0.1f, 0.1f, 0.1f, 0.5f), AColor(0.6f, 0.6f, 0.6f, 1)},
      // amin - lmax lmin.a = 0.1 - 0.15; amax - lmin lmin.a = 0.3 - 0.05, and 0.3 itself.
      {"5 subtract", 5, AColor(-0.05f, -0.05f, -0.05f, 0.5f), AColor(0.3f, 0.3f, 0.3f, 1)},
      {"6 the union", 6, AColor(0.1f, 0.1f, 0.1f, 0.25f), AColor(0.6f, 0.6f, 0.6f, 1)},
      {"24 the union", 24, AColor(0.1f, 0.1f, 0.1f, 0.25f), AColor(0.6f, 0.6f, 0.6f, 1)},
      {"30 the union", 30, AColor(0.1f, 0.1f, 0.1f, 0.25f), AColor(0.6f, 0.6f, 0.6f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig for each mode, so no texture or parameter is carried over from the case before.
    TextureRig rig;
    TextureRig::Texture& below = rig.make("TestCommonTexture", {{"raw_min", AC(bmin.color.r, bmin.color.g, bmin.color.b, bmin.alpha)},
                                                                {"raw_max", AC(bmax.color.r, bmax.color.g, bmax.color.b, bmax.alpha)}});
    TextureRig::Texture& above = rig.make("TestCommonTexture", {{"raw_min", AC(tmin.color.r, tmin.color.g, tmin.color.b, tmin.alpha)},
                                                                {"raw_max", AC(tmax.color.r, tmax.color.g, tmax.color.b, tmax.alpha)}});
    TextureRig::Texture& st = rig.make(texMax(), "TexLayeredMax");
    // Checked before the parameters are set, so a class that could not be made ends the test here.
    ASSERT_NE(st.plugin, nullptr);
    st.set("textures", TeskParamValue::ofList({P(below.plugin), P(above.plugin)}));
    // The first mode is the bottom's: 0 replaces the empty start by the bounds of `below`. The
    // second is the one under test and combines those with the bounds of `above`.
    st.set("blend_modes", TeskParamValue::ofList({I(0), I(c.mode)}));
    // All parameters are set by now; the bounds are asked for only after begin.
    rig.begin();
    AColor lo, hi;
    st.color()->getTexColorBounds(lo, hi);
    expectColor(lo, c.lo, 1e-6f);
    expectColor(hi, c.hi, 1e-6f);
  }
  {
    SCOPED_TRACE("no layers: all 0");
    TextureRig rig;
    TextureRig::Texture& st = rig.make(texMax(), "TexLayeredMax");
    rig.begin();
    // Both start at 5 so that the zeros checked below must have been written by the call.
    AColor lo(5, 5, 5, 5), hi(5, 5, 5, 5);
    st.color()->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 0));
    expectColor(hi, AColor(0, 0, 0, 0));
  }
}

TEST(TexLayeredMax, ParamdumpListsTheTable) {
  // A copy of the shared lines, to which the class's own are added in the order they are printed.
  std::vector<std::string> want = commonLines;
  // Five entries: the two adjacent literals after blend_modes join into one line, and a comma
  // between them would split it in two.
  for (const char* line :
       {"textures: plugin, unlimited list", "masks: plugin, unlimited list",
        "blend_modes: integer, unlimited list, 0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, "
        "7:Difference, 8:Lighten, 9:Darken, 10:Saturate, 11:Desaturate, 12:Illuminate",
        "opacities: float, unlimited list, The opacity of each texture", "alpha: float texture"})
    want.push_back(line);
  // Whole vectors are compared, so a missing, extra or reordered line fails as well as a changed
  // one.
  EXPECT_EQ(listing("TexLayeredMax"), want);
}

}  // namespace
