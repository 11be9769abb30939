// TexSoftbox through the built library: its descriptors and paramdump's
// listing; a table of cases at chosen uv points (every switch off, tints,
// the spot at its centre and at 0.45, equal radii, a dark spot never below
// 0, tiling wraps of +-0.7, a black-to-white gradient at and beyond its
// ends, flips, the radial and frame coordinates, a gradient without keys,
// gammas of 1.0000005 and 2, the texture maps switched off); the frame
// noise against the framework's Perlin noise, fractal or not, and no noise
// below one level; lists of unequal length and keys that are no number,
// each said once; the bounds over 10^4-point sweeps of several settings.
#include "textures/framework/PerlinNoise.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace textest;

namespace {

// A gradient from black at 0 to white at 1, switched on (the names are
// literals, so they outlive the parameters).
Params blackToWhite(const char* on, const char* pos, const char* col) {
  // Two keys make both splines straight lines, so g(x) = x between 0 and 1. The tests use this to
  // read a gradient's coordinate straight from the resulting grey.
  return {{on, B(true)}, {pos, floatList({0, 1})}, {col, colorList({Color(0, 0, 0), Color(1, 1, 1)})}};
}


const Params vertGrad = blackToWhite("grad_vert_on", "grad_vert_pos", "grad_vert_col");
const Params radGrad = blackToWhite("grad_rad_on", "grad_rad_pos", "grad_rad_col");
const Params frameGrad = blackToWhite("frame_on", "frame_pos", "frame_col");

// The expected listing is put together in declaration order; a parameter added to or moved in
// declareParams has to change here as well.
TEST(TexSoftboxLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexSoftbox", "Softbox texture for Tesk", 2011040701);
  std::vector<std::string> own = {
      "base_color: color = Color(1, 1, 1), Base color",
      "base_tex: acolor texture = AColor(0, 0, 0, 1), Base texture",
      "base_tex_on: bool = false, Turn on base texture",
      "base_tint: color = Color(1, 1, 1), Base tint color",
      "base_tint_strength: float = 0.5, Base tint strength",
      "base_tint_on: bool = false, Turn on base tint",
      "base_mult: float = 1, Base multiplier",
      "base_gamma: float = 1, Base gamma",
      "spots_on: bool = false, Turn on hot/dark spots",
      "spots_mult: float = 1, Spots multiplier",
      "spots_mode: integer = 0, Spots mode",
      "u_offset: float = 0, Spots u offset",
      "u_tiling: float = 1, Spots u tiling",
      "u_tiling_on: bool = false, Turn on spots u tiling",
      "v_offset: float = 0, Spots v offset",
      "v_tiling: float = 1, Spots v tiling",
      "v_tiling_on: bool = false, Turn on v tiling",
      "spots_oradius: float = 0.5, Fading outer radius",
      "spots_iradius: float = 0.4, Fading inner radius",
      "spots_exp: float = 1, Fading softness",
      "spots_tint: color = Color(1, 1, 1), Spots tint color",
      "spots_tint_strength: float = 0.5, Spots tint strength",
      "spots_tint_on: bool = false, Turn on spots tint",
  };
  // Columns are the name prefix, the text that opens the list descriptions and the text that
  // follows "Turn on" and "Flip". The two texts differ only in their capital letter.
  const char* grads[4][3] = {{"grad_vert", "Vertical gradient", "vertical gradient"},
                             {"grad_horiz", "Horizontal gradient", "horizontal gradient"},
                             {"grad_rad", "Radial gradient", "radial gradient"},
                             {"frame", "Frame", "frame"}};
  for (auto& g : grads) {
    const std::string name = g[0];
    own.push_back(name + "_on: bool = false, Turn on " + g[2]);
    own.push_back(name + "_flip: bool = false, Flip " + g[2]);
    own.push_back(name + "_pos: float, unlimited list, " + g[1] + " positions");
    own.push_back(name + "_col: color, unlimited list, " + g[1] + " colors");
  }
  for (const char* line :
       {"frame_tint: color = Color(1, 1, 1), Frame tint color", "frame_tint_strength: float = 0.5, Frame tint strength",
        "frame_tint_on: bool = false, Turn on frame tint", "noise_amount: float = 0, Frame noise amount",
        "noise_size: float = 1, Frame noise size", "noise_phase: float = 0, Frame noise phase",
        "noise_fractal: bool = false, Turn on frame fractal noise", "noise_levels: integer = 3, Frame noise levels"})
    own.push_back(line);
  // No lines stand between the common and the mapped ones, because TexSoftbox::mappedFlags is 0,
  // unlike the snow's.
  std::vector<std::string> lines = commonLines;
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  lines.insert(lines.end(), own.begin(), own.end());
  expectParamdumpListing("TexSoftbox", lines);
}

// Each case looks up one uv point. Most of them change a single feature from a simple setting, so
// a failure points to one step of colorAt.
TEST(TexSoftboxTest, Cases) {
  struct Case {
    const char* label;
    Params params;
    float u, v;
    Color expected;
  };
  const Color base(0.6f, 0.4f, 0.2f);
  // Base times multiplier is (0.9, 0.6, 0.3), the values under the roots in the gamma 2 case.
  const Params plain = {{"base_color", C(base.r, base.g, base.b)}, {"base_mult", F(1.5)}};
  // Over a black base the result is the spot's own strength.
  const Params spot = {{"spots_on", B(true)}, {"base_color", C(0, 0, 0)}};
  // The fade at a distance of 0.45 between the default radii: 0.0475 / 0.09 = 0.528, or 0.279 once
  // squared by softness 2.
  const double at045 = (0.25 - 0.2025) / (0.25 - 0.16);
  // Tints use the default strength 0.5, so (0, 1, 1) multiplies by (0.5, 1, 1), and the spot tint
  // (1, 0, 0) doubled gives (2, 1, 1). For equal radii of 0.3 the points lie at distances 0.29 and
  // 0.31, one on each side of the hard edge. The radial case reads 2 * 0.2 = 0.4.
  const Case cases[] = {
      {"every switch off: base x mult", plain, 0.3f, 0.8f, base * 1.5f},
      {"base tint 0.5 of (0, 1, 1)", join(plain, {{"base_tint_on", B(true)}, {"base_tint", C(0, 1, 1)}}), 0.3f, 0.8f,
       Color(base.r * 0.5f, base.g, base.b) * 1.5f},
      {"base texture on, none connected: black", join(plain, {{"base_tex_on", B(true)}, {"base_tex", AC(0, 0, 0, 1)}}),
       0.3f, 0.8f, Color(0, 0, 0)},
      {"the spot at its centre", spot, 0.5f, 0.5f, Color(1)},
      {"the spot at 0.45", spot, 0.95f, 0.5f, Color(float(at045))},
      {"the spot beyond its outer radius", spot, 0.02f, 0.02f, Color(0)},
      {"softness 2 squares the fade", join(spot, {{"spots_exp", F(2)}}), 0.95f, 0.5f, Color(float(at045 * at045))},
      {"equal radii: 1 inside", join(spot, {{"spots_iradius", F(0.3)}, {"spots_oradius", F(0.3)}}), 0.79f, 0.5f,
       Color(1)},
      {"equal radii: 0 outside", join(spot, {{"spots_iradius", F(0.3)}, {"spots_oradius", F(0.3)}}), 0.81f, 0.5f,
       Color(0)},
      {"a spot tinted and doubled", join(spot, {{"spots_tint_on", B(true)}, {"spots_tint", C(1, 0, 0)}, {"spots_mult", F(2)}}),
       0.5f, 0.5f, Color(2, 1, 1)},
      {"a dark spot: never below 0", join(plain, {{"spots_on", B(true)}, {"spots_mode", I(1)}, {"spots_mult", F(10)}}),
       0.5f, 0.5f, Color(0)},
      {"a dark spot's fade", {{"spots_on", B(true)}, {"spots_mode", I(1)}}, 0.95f, 0.5f, Color(float(1 - at045))},
      // x = (u - 0.5) 2 = 0.7 wraps to -0.3 (inside the inner radius 0.4).
      {"tiling wraps 0.7 to -0.3", join(spot, {{"u_tiling", F(2)}, {"u_tiling_on", B(true)}}), 0.85f, 0.5f, Color(1)},
      {"without tiling 0.7 is outside", join(spot, {{"u_tiling", F(2)}}), 0.85f, 0.5f, Color(0)},
      {"tiling wraps -0.7 to 0.3", join(spot, {{"v_tiling", F(2)}, {"v_tiling_on", B(true)}}), 0.5f, 0.15f, Color(1)},
      {"black to white: grey at 0.5", vertGrad, 0.2f, 0.5f, Color(0.5f)},
      {"black to white at 0.25", vertGrad, 0.2f, 0.25f, Color(0.25f)},
      {"black to white, flipped", join(vertGrad, {{"grad_vert_flip", B(true)}}), 0.2f, 0.25f, Color(0.75f)},
      {"before the first key: black", vertGrad, 0.2f, -0.5f, Color(0)},
      {"past the last key: white", vertGrad, 0.2f, 1.5f, Color(1)},
      {"radial: 2 r", radGrad, 0.5f, 0.7f, Color(0.4f)},
      {"the frame: 1 on the border", frameGrad, 0.0f, 0.5f, Color(1)},
      {"the frame: 0 at the centre", frameGrad, 0.5f, 0.5f, Color(0)},
      {"the frame: the larger of the two", frameGrad, 0.6f, 0.9f, Color(0.8f)},
      {"the frame flipped: 0 on the border", join(frameGrad, {{"frame_flip", B(true)}}), 1.0f, 0.5f, Color(0)},
      {"a frame tint", join(frameGrad, {{"frame_tint_on", B(true)}, {"frame_tint", C(0, 1, 0.5f)}}), 0.0f, 0.5f,
       Color(0.5f, 1, 0.75f)},
      {"a gradient on without keys: white", join(plain, {{"grad_horiz_on", B(true)}}), 0.3f, 0.8f, base * 1.5f},
      {"gamma 1.0000005: none", join(plain, {{"base_gamma", F(1.0000005)}}), 0.3f, 0.8f, base * 1.5f},
      {"gamma 2: square roots", join(plain, {{"base_gamma", F(2)}}), 0.3f, 0.8f,
       Color(std::sqrt(0.9f), std::sqrt(0.6f), std::sqrt(0.3f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig for each case, so parameters and logged warnings do not carry over.
    StandaloneRig rig;
    rig.texture("TexSoftbox", c.params);
    rig.begin();
    expectColor(rig.color(c.u, c.v), AColor(c.expected, 1), 2e-6f);
    // A gradient that is on without keys must stay silent: two empty lists have equal lengths and
    // hold no bad key.
    EXPECT_TRUE(rig.log.warnings.empty());
  }
}

TEST(TexSoftboxTest, TextureMapsSwitchedOff) {
  StandaloneRig rig;
  // Set before begin, because frameBegin copies the option into mapsOn and the look-ups read only
  // that copy.
  rig.renderer.getSequenceData().options.mtlDoMaps = 0;
  // With maps on, the white base plus the spot's centre would give 2 here, so the zeros can only
  // come from the switch.
  rig.texture("TexSoftbox", {{"spots_on", B(true)}});
  rig.begin();
  expectColor(rig.color(0.5f, 0.5f), AColor(0, 0, 0, 0));
  AColor lo, hi;
  rig.bounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0));
  expectColor(hi, AColor(0, 0, 0, 0));
}

// The frame noise: e added to the frame coordinate, which the black-to-white
// frame gradient reads back (held in [0, 1]).
TEST(TexSoftboxTest, FrameNoise) {
  // Static, so the tables are built once for all cases. The comparison relies on a default
  // constructed PerlinNoise giving the same values as the texture's noiseTables.
  static const TUtils::PerlinNoise perlin;
  struct Case {
    const char* label;
    float amount, size, phase;
    bool fractal;
    int levels;
  };
  // Phase 0.25 blends steps 0 and 1 at 0.75 to 0.25, and phase 1.5 blends steps 1 and 2 equally.
  // The amount 0.001 sits exactly on the limit, which must be exceeded before there is any noise.
  const Case cases[] = {{"plain", 0.3f, 0.002f, 0.25f, false, 3},
                        {"fractal, 3 levels", 0.3f, 0.002f, 1.5f, true, 3},
                        {"fractal, 1 level", 0.2f, 0.004f, 0, true, 1},
                        {"fractal, 0 levels: no noise", 0.3f, 0.002f, 0.25f, true, 0},
                        {"an amount of 0.001: no noise", 0.001f, 0.002f, 0.25f, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexSoftbox", join(frameGrad, {{"noise_amount", F(c.amount)},
                                               {"noise_size", F(c.size)},
                                               {"noise_phase", F(c.phase)},
                                               {"noise_fractal", B(c.fractal)},
                                               {"noise_levels", I(c.levels)}}));
    rig.begin();
    TUtils::NoiseParams np(1);
    // Repeats the formula of frameBegin on purpose, to check it independently: size 0.002 gives
    // 500000. Only the frequency is set, though frameBegin also fills octaveCount and type, so the
    // comparison assumes that those two do not alter the result of noise().
    np.frequency = 1000 / c.size;
    int moved = 0;
    for (int i = 0; i < 50; i++) {
      // The 50 points run from (0.3, 0.45) to (0.643, 0.597), where m is at most 0.4. That leaves
      // room for the noise before the gradient's upper end cuts it off.
      const float u = 0.3f + 0.007f * float(i), v = 0.45f + 0.003f * float(i);
      auto N = [&](float p) {
        // At this large frequency small differences in the coordinates matter, so they are rounded
        // to float before scaling, as in frameNoise. z has no w term and so expects points with w
        // = 0.
        const float x = 9 * p + u, y = 17 * p + v, z = 51 * p;
        if (!c.fractal) return perlin.noise(np, x, y, z);
        double sum = 0;
        // ldexp(1.0, k) is 2 to the power k, the same scale that frameNoise reaches by doubling.
        for (int k = 0; k < c.levels; k++) sum += perlin.noise(np, x * std::ldexp(1.0, k), y * std::ldexp(1.0, k), z * std::ldexp(1.0, k));
        return c.levels > 0 ? sum / c.levels : 0.0;
      };
      const float p0 = std::floor(c.phase), f = c.phase - p0;
      const double e = c.amount > 0.001f ? ((1 - f) * N(p0) + f * N(p0 + 1)) * c.amount : 0;
      const float m = std::max(std::fabs(2 * (u - 0.5f)), std::fabs(2 * (v - 0.5f)));
      // The gradient returns its coordinate unchanged within [0, 1] and stays at its end colours
      // outside, hence the clamp.
      const double expected = std::clamp(e + m, 0.0, 1.0);
      moved += std::fabs(e) > 1e-3;
      SCOPED_TRACE(i);
      EXPECT_NEAR(rig.color(u, v).color.r, expected, 2e-5);
    }
    // Guards against a test that passes without noise: more than 20 of the 50 points must shift by
    // over 0.001. The cases that expect no noise are exempt.
    if (c.amount > 0.001f && !(c.fractal && c.levels < 1)) EXPECT_GT(moved, 20);
  }
}

// Each case expects a usable colour together with exactly one warning, so bad input must neither
// spoil the gradient nor be reported twice.
TEST(TexSoftboxTest, ListsThatDoNotMatch) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    Params params;
    float v;
    float expected;
    const char* warning;
  };
  // In the first case the keys 0 and 1 remain. In the second the NaN position takes its colour 0.9
  // with it, leaving 0 to black and 1 to white, so 0.5 again reads 0.5; a colour left behind would
  // shift the pairs. The third has no noise amount, which shows that the level limit is checked
  // even when the noise is unused.
  const Case cases[] = {
      {"a colour list shorter than the positions",
       {{"grad_vert_on", B(true)},
        {"grad_vert_pos", floatList({0, 1, 2})},
        {"grad_vert_col", colorList({Color(0), Color(1)})}},
       0.5f, 0.5f,
       "TexSoftbox \"probe\": grad_vert_pos and grad_vert_col differ in length; the first 2 keys are used\n"},
      {"a position that is no number",
       {{"grad_vert_on", B(true)},
        {"grad_vert_pos", floatList({0, nan, 1})},
        {"grad_vert_col", colorList({Color(0), Color(0.9f), Color(1)})}},
       0.5f, 0.5f, "TexSoftbox \"probe\": a key of grad_vert_pos and grad_vert_col is not a finite number; it is left out\n"},
      {"noise_levels too many", join(frameGrad, {{"noise_levels", I(1000000)}}), 0.5f, 0,
       "TexSoftbox \"probe\": noise_levels 1000000 is more than 100; 100 is used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexSoftbox", c.params);
    rig.begin();
    EXPECT_NEAR(rig.color(0.5f, c.v).color.r, c.expected, 1e-6f);
    // Fatal on purpose, since the next line reads the first warning.
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_EQ(rig.log.warnings[0], c.warning);
  }
}

TEST(TexSoftboxTest, BoundsHoldEverySweep) {
  // The settings aim at the steps where interval ends can swap or change sign: a negative base
  // channel and multiplier, and a frame tint of (-1, 0.5, 4), which at strength 0.5 becomes the
  // factor (0, 0.75, 2.5). A gamma of -1.5 makes the exponent -0.667, so larger inputs give
  // smaller results.
  const Params cases[] = {
      {},
      {{"base_color", C(0.2f, -0.5f, 3)}, {"base_mult", F(-2)}},
      join(join(vertGrad, radGrad), {{"spots_on", B(true)}, {"spots_mult", F(3)}, {"base_tint_on", B(true)},
                                     {"base_tint", C(2, 0, 1)}}),
      join(frameGrad, {{"spots_on", B(true)}, {"spots_mode", I(1)}, {"frame_tint_on", B(true)},
                       {"frame_tint", C(-1, 0.5f, 4)}, {"base_gamma", F(0.5)}, {"noise_amount", F(0.5)}}),
      {{"base_tex_on", B(true)}, {"base_tex", AC(0.3f, 0.6f, 0.9f, 1)}, {"base_gamma", F(-1.5)}},
  };
  int k = 0;
  for (const Params& p : cases) {
    // The cases have no labels, so the running index tells which one failed.
    SCOPED_TRACE(k++);
    StandaloneRig rig;
    rig.texture("TexSoftbox", p);
    rig.begin();
    // Bounds may be wider than the colours found but not narrower, so this catches a step of
    // colorAt that colorBoundsAt fails to follow, not bounds that are too loose.
    expectSweepWithinBounds(rig, 10000, 1.2f, 151, 1e-5f);
  }
}

}  // namespace
