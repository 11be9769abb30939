// TexGradRamp through the loaded tesk_TexMax and texprobe: each case a scene
// of its own (a box generator over texprobe's unit box, so uvw = the
// point), probed at its points, against values worked out by hand from the
// ramp's rules; the distortion noise against the shared noise tables.
#include "textures/framework/PerlinNoise.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

typedef std::vector<std::vector<double>> Rows;

// The name g is what ramp() refers to as "@g", so a scene that builds its TexGradRamp by hand has
// to put this generator in as well.
const std::string generator = R"({"type": "UVWGenObjectBBox", "name": "g", "params": {}})";

// Returns two plugins joined by a comma, without the list's brackets. params must hold at least
// one setting, since the text before it already ends in a comma.
std::string ramp(const std::string& params) {
  return generator + R"(, {"type": "TexGradRamp", "name": "t", "params": {"uvwgen": "@g", )" + params + "}}";
}
// Keys 0 black and 1 white: the colour is the position's grey.
const std::string blackWhite = R"("positions": [0, 1], "colors": [[0, 0, 0], [1, 1, 1]])";
std::string bw(const std::string& more) { return ramp(blackWhite + (more.empty() ? "" : ", " + more)); }

std::vector<double> grey(double v, double a = 1) { return {v, v, v, a}; }
// These call grey(), and white and black rely on its default alpha of 1. The colour none below has
// alpha 0, so a ramp that gives nothing is told apart from one that gives black.
const std::vector<double> red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, white = grey(1), black = grey(0);
const std::vector<double> none = {0, 0, 0, 0};

struct Case {
  // Only the pointer is kept, so the text must outlive the case; the string literals used here do.
  const char* label;
  std::string plugins;
  // Position, then optionally the normal, then optionally the ray direction: three, six or nine
  // numbers.
  std::vector<std::string> points;
  Rows expected;  // one row per point
  std::string options = "";
  double tolerance = 1e-5;
};

// All points of a case go through one probe run. The count is checked before the loop because i
// indexes the expected rows and the points as well as the answers; on a mismatch the remaining
// cases are skipped.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const textest::ProbeRun run = textest::probeScene(c.plugins, "t", c.options, c.points);
    ASSERT_EQ(run.answers.size(), c.expected.size()) << run.errors;
    for (size_t i = 0; i < run.answers.size(); i++) {
      SCOPED_TRACE("point " + c.points[i]);
      textest::expectNumbers(run.answers[i], c.expected[i], c.tolerance);
    }
  }
}

// Keys are sorted by position and carry their interpolation with them, and a segment uses that of
// its lower key. With positions [1, 0, 0.5] and interpolation [1, 1, 0], the 0 belongs to the key
// at 0.5 and so rules the last segment: 0.75 shows that key's white, and a position beyond 1
// repeats instead of holding the last key.
TEST(GradRamp, KeysAndInterpolations) {
  // Keys 0 black (interpolation 0), 0.5 white, 1 red, given out of order
  // with their interpolations.
  const std::string threeKeys =
      R"("positions": [1, 0, 0.5], "colors": [[1, 0, 0], [0, 0, 0], [1, 1, 1]], "gradient_type": 4)";
  // At t = 0.25 the curves are t^2 = 0.0625 for expUp, 1 - (1 - t)^2 = 0.4375 for expDown and 3t^2
  // - 2t^3 = 0.15625 for smooth. In the short list, expUp on both segments gives 0.25 and 0.75 at
  // their middles, where smooth would give 0.5. These rows set gradient_type 4 so that the
  // position is simply u.
  runCases({
      {"keys 0.8 blue, 0.2 red: sorted, red first",
       ramp(R"("positions": [0.8, 0.2], "colors": [[0, 0, 1], [1, 0, 0]], "gradient_type": 4)"),
       {"0.5 0 0", "0.3 0 0"}, {{0.5, 0, 0.5, 1}, {5.0 / 6, 0, 1.0 / 6, 1}}},
      {"keys 0.2 red, 0.8 blue: the end keys outside them",
       ramp(R"("positions": [0.2, 0.8], "colors": [[1, 0, 0], [0, 0, 1]], "gradient_type": 4)"),
       {"0.1 0 0", "0.9 0 0", "-0.5 0 0"}, {red, blue, red}},
      {"last segment none: 1.25 repeats at 0.25",
       ramp(threeKeys + R"(, "interpolation": [1, 1, 0])"), {"1.25 0 0", "0.25 0 0", "0.75 0 0"},
       {grey(0.5), grey(0.5), white}},
      {"last segment linear: 1.25 holds the last key", ramp(threeKeys + R"(, "interpolation": 1)"), {"1.25 0 0"},
       {red}},
      {"at a key's position: the segment below it with t = 1 (none: its lower key)",
       ramp(threeKeys + R"(, "interpolation": [1, 0, 1])"), {"0.5 0 0", "0.25 0 0"}, {black, black}},
      {"... linear: the key's colour", ramp(threeKeys), {"0.5 0 0"}, {white}},
      {"expUp at t 0.25", bw(R"("gradient_type": 4, "interpolation": 2)"), {"0.25 0 0"}, {grey(0.0625)}},
      {"expDown at t 0.25", bw(R"("gradient_type": 4, "interpolation": 3)"), {"0.25 0 0"}, {grey(0.4375)}},
      {"smooth at t 0.25", bw(R"("gradient_type": 4, "interpolation": 4)"), {"0.25 0 0"}, {grey(0.15625)}},
      {"bump: linear", bw(R"("gradient_type": 4, "interpolation": 5)"), {"0.25 0 0"}, {grey(0.25)}},
      {"spike: linear", bw(R"("gradient_type": 4, "interpolation": 6)"), {"0.25 0 0"}, {grey(0.25)}},
      {"an unknown interpolation", bw(R"("gradient_type": 4, "interpolation": 7)"), {"0.25 0 0"}, {none}},
      {"a short interpolation list: its first value for every key",
       ramp(R"("positions": [0, 0.5, 1], "colors": [[0, 0, 0], [1, 1, 1], [0, 0, 0]], "gradient_type": 4,
            "interpolation": [2, 4])"),
       {"0.25 0 0", "0.75 0 0"}, {grey(0.25), grey(0.75)}},
      {"an empty interpolation list: linear", bw(R"("gradient_type": 4, "interpolation": [])"), {"0.25 0 0"},
       {grey(0.25)}},
      {"no interpolation: linear", bw(R"("gradient_type": 4)"), {"0.25 0 0"}, {grey(0.25)}},
      {"no keys", ramp(R"("gradient_type": 4)"), {"0.5 0 0"}, {none}},
      {"one position value, not a list: no keys", ramp(R"("positions": 0.5, "colors": [[1, 0, 0]])"), {"0.5 0 0"},
       {none}},
      {"three colours, two positions: two keys",
       ramp(R"("positions": [0, 1], "colors": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "gradient_type": 4)"),
       {"0.5 0 0"}, {{0.5, 0.5, 0, 1}}},
      {"a texture key", generator + R"(, {"type": "TestCommonTexture", "name": "k", "params": {"raw_color": [0.2, 0.4, 0.6]}},
           {"type": "TexGradRamp", "name": "t", "params": {"uvwgen": "@g", "positions": [0, 1],
            "colors": [[0, 0, 0], "@k"], "gradient_type": 4}})",
       {"0.5 0 0", "1 0 0"}, {{0.1, 0.2, 0.3, 1}, {0.2, 0.4, 0.6, 1}}},
  });
}

TEST(GradRamp, GradientTypes) {
  // The three channels differ and their mean is 1.5 / 3 = 0.5, so reading one channel alone would
  // not pass.
  const std::string map = R"({"type": "TestCommonTexture", "name": "m", "params": {"raw_color": [0.2, 0.4, 0.9]}}, )";
  // The factor is the square root of 2 in single precision, and 0.3 is the difference of u and v
  // at (0.2, 0.5). At (0, 1) the same rule gives 1.41, which is beyond the last key.
  const double diag = 0.3 * 1.4142135381698608;
  // Pong is the smaller of u and v over the larger: 0.1 / 0.8 = 0.125. Sweep is the angle from the
  // v axis as a part of a quarter turn: atan(0.2 / 0.6) / (pi / 2) = 0.2048. Radial is twice the
  // distance from the centre, and spiral the angle around it as a part of a full turn. Tartan is 1
  // less the smaller of the two distances box compares: at (0.8, 0.3) these are 0.6 and 0.4,
  // giving 0.6.
  runCases({
      {"four corner: u squared", bw(R"("gradient_type": 0)"), {"0.5 0.9 0", "0.9 0.1 0"}, {grey(0.25), grey(0.81)}},
      {"box: the larger of 2|u - 0.5| and 2|v - 0.5|", bw(R"("gradient_type": 1)"), {"0.3 0.6 0", "0.45 0.9 0"},
       {grey(0.4), grey(0.8)}},
      {"diagonal", bw(R"("gradient_type": 2)"), {"0.2 0.5 0", "0 1 0"}, {grey(diag), white}},
      {"diagonal beyond 1, last segment none: 0", bw(R"("gradient_type": 2, "interpolation": 0)"), {"0 1 0"},
       {black}},
      {"lighting", bw(R"("gradient_type": 3)"), {"0.5 0.5 0"}, {none}},
      {"linear: u", bw(R"("gradient_type": 4)"), {"0.3 0.9 0"}, {grey(0.3)}},
      {"mapped: the mean of texture_map", map + bw(R"("gradient_type": 5, "texture_map": "@m")"), {"0.1 0.7 0"},
       {grey(0.5)}},
      {"mapped without texture_map", bw(R"("gradient_type": 5)"), {"0.1 0.7 0"}, {none}},
      {"normal: n against the reversed ray", bw(R"("gradient_type": 6)"),
       {"0.5 0.5 0 0 0.6 0.8", "0.5 0.5 0 0 0 1 0 0.6 -0.8"}, {grey(0.8), grey(0.8)}},
      {"pong", bw(R"("gradient_type": 7)"), {"0.8 0.1 0", "0.3 0.9 0"}, {grey(0.125), grey(1.0 / 3)}},
      {"radial", bw(R"("gradient_type": 8)"), {"0.5 0.8 0", "0 0 0"}, {grey(0.6), white}},
      {"radial beyond 1, last segment none: 0", bw(R"("gradient_type": 8, "interpolation": 0)"), {"0 0 0"}, {black}},
      {"spiral", bw(R"("gradient_type": 9)"), {"1 0.5 0", "0.5 0 0", "0 0.5 0"}, {grey(0.75), grey(0.5), grey(0.25)}},
      {"sweep", bw(R"("gradient_type": 10)"), {"1 1 0", "0.2 0.6 0"}, {grey(0.5), grey(0.2048327647)}},
      // Where their ratio is 0 / 0 both take the position 0, as along the edge beside it.
      {"pong at (0, 0)", bw(R"("gradient_type": 7)"), {"0 0 0", "0 0.5 0"}, {black, black}},
      {"sweep at (0, 0)", bw(R"("gradient_type": 10)"), {"0 0 0", "0 0.5 0"}, {black, black}},
      {"tartan", bw(R"("gradient_type": 11)"), {"0.8 0.3 0", "0.5 0.1 0"}, {grey(0.6), grey(1)}},
      {"a type past 11", bw(R"("gradient_type": 12)"), {"0.5 0.5 0"}, {none}},
  });
}

// Two keys at one position (0.3): pong and sweep choose the segment between
// them, which gives the upper key's colour; without the double key the same
// points lie 2/7 of the way from white to red.
TEST(GradRamp, PongAndSweepOverTwoKeysAtOnePosition) {
  // Both probed points have the position 0.5: 0.3 / 0.6 for pong, and half of the quarter turn for
  // sweep. The lower of the two keys at 0.3 is green, so taking its colour instead of the upper
  // key's white would show.
  const std::string doubled =
      R"("positions": [0, 0.3, 0.3, 1], "colors": [[0, 0, 0], [0, 1, 0], [1, 1, 1], [1, 0, 0]])";
  const std::string single = R"("positions": [0, 0.3, 1], "colors": [[0, 0, 0], [1, 1, 1], [1, 0, 0]])";
  // (0.5 - 0.3) / (1 - 0.3) = 2/7 of the way to red, which leaves 5/7 of white's green and blue.
  const std::vector<double> between = {1, 5.0 / 7, 5.0 / 7, 1};
  runCases({
      {"pong, double key", ramp(doubled + R"(, "gradient_type": 7)"), {"0.6 0.3 0"}, {white}},
      {"pong, single key", ramp(single + R"(, "gradient_type": 7)"), {"0.6 0.3 0"}, {between}},
      {"sweep, double key", ramp(doubled + R"(, "gradient_type": 10)"), {"0.5 0.5 0"}, {white}},
      {"sweep, single key", ramp(single + R"(, "gradient_type": 10)"), {"0.5 0.5 0"}, {between}},
  });
}

// A single key shows its colour whatever the position, but for the types
// that have none.
TEST(GradRamp, ASingleKey) {
  const std::vector<double> key = {0.2, 0.3, 0.4, 1};
  // The range runs one past the last known type, 11. Lighting (3), mapped without a texture_map
  // (5) and the unknown 12 have no position, so they show nothing even with a key present.
  for (int type = 0; type <= 12; type++) {
    SCOPED_TRACE(type);
    const bool nothing = type == 3 || type == 5 || type == 12;
    runCases({{"single key",
               ramp(R"("positions": [0.4], "colors": [[0.2, 0.3, 0.4]], "gradient_type": )" + std::to_string(type)),
               {"0.7 0.2 0", "0.1 0.9 0"}, {nothing ? none : key, nothing ? none : key}}});
  }
}

// The noise value N(k) at the ramp's point (x, y, z) scaled by k, from the
// shared tables the library's textures use.
double noiseAt(float x, float y, float z, float k) {
  // Static, so the tables are set up on the first call and shared by the later ones.
  static const PerlinNoise perlin;
  return perlin.noise(NoiseParams(1), x * k, y * k, z * k);
}

TEST(GradRamp, DistortionNoise) {
  const float phase = 0.37f;
  // noise_size 0: the noise of (0, 0, noise_phase) at every point.
  const double n1 = noiseAt(0, 0, phase, 1), n2 = noiseAt(0, 0, phase, 2), n4 = noiseAt(0, 0, phase, 4);
  // With a noise near 0 the rows below would also pass for a ramp that ignores its noise, so the
  // test stops here rather than prove nothing.
  ASSERT_GT(std::fabs(n1), 0.01) << "a phase with noise to see";
  // The phase must stay equal to the constant above, from which the expected noise is computed.
  const std::string still = R"("gradient_type": 4, "noise_size": 0, "noise_phase": 0.37, )";
  // At the lattice point (0, 0, 0) the noise is 0, so the thresholds alone move the position.
  const std::string zero = R"("gradient_type": 4, "noise_size": 0, "noise_amount": 0.5, )";
  const float u = 0.3f, v = 0.6f;
  const float x = u * 20, y = v * 20;  // noise_size 0.05 per unit: 20 / size
  // Only x and y carry the factor 20; the phase goes in as z unscaled.
  const double regular = noiseAt(x, y, phase, 1);
  // Each fractal level doubles the frequency and halves the weight, and a fractional last level
  // counts by its fraction: 2.5 levels give n1 + n2 / 2 + 0.5 n4 / 4. Turbulence adds absolute
  // values. Thresholds act on the noise mapped to 0..1, so a noise of 0 counts as 0.5: a low
  // threshold of 0.6 lifts it to 0.6, which maps back to 0.2, and 0.3 + 0.5 * 0.2 = 0.4. With 0.2
  // and 0.4 it is cut to 0.4, or -0.2, giving 0.2.
  runCases({
      {"noise_size 0: (0, 0, noise_phase) everywhere", bw(still + R"("noise_amount": 0.4)"),
       {"0.5 0.1 0", "0.5 0.9 0", "0.3 0.2 0"}, {grey(0.5 + 0.4 * n1), grey(0.5 + 0.4 * n1), grey(0.3 + 0.4 * n1)}},
      {"fractal, 2.5 levels", bw(still + R"("noise_amount": 0.2, "noise_type": 1, "noise_levels": 2.5)"),
       {"0.5 0.1 0"}, {grey(0.5 + 0.2 * (n1 + n2 / 2 + 0.5 * n4 / 4))}},
      {"turbulence, 2 levels", bw(still + R"("noise_amount": 0.2, "noise_type": 2, "noise_levels": 2)"),
       {"0.5 0.1 0"}, {grey(0.5 + 0.2 * (std::fabs(n1) + std::fabs(n2) / 2))}},
      {"an unknown noise type: none", bw(still + R"("noise_amount": 0.2, "noise_type": 3)"), {"0.5 0.1 0"},
       {grey(0.5)}},
      {"regular at 20 / noise_size", bw(R"("gradient_type": 4, "noise_size": 1, "noise_phase": 0.37, "noise_amount": 0.1)"),
       {"0.3 0.6 0"}, {grey(u + 0.1 * regular)}},
      {"fractal with 1 level: regular",
       bw(R"("gradient_type": 4, "noise_size": 1, "noise_phase": 0.37, "noise_amount": 0.1, "noise_type": 1,
            "noise_levels": 1)"),
       {"0.3 0.6 0"}, {grey(u + 0.1 * regular)}},
      {"thresholds 0.6, 0.8 below the noise: the low one", bw(zero + R"("noise_treshold_low": 0.6, "noise_treshold_high": 0.8)"),
       {"0.3 0 0"}, {grey(0.4)}},
      {"thresholds swapped", bw(zero + R"("noise_treshold_low": 0.8, "noise_treshold_high": 0.6)"), {"0.3 0 0"},
       {grey(0.4)}},
      {"thresholds 0.2, 0.4 above the noise: the high one",
       bw(zero + R"("noise_treshold_low": 0.2, "noise_treshold_high": 0.4)"), {"0.3 0 0"}, {grey(0.2)}},
      {"thresholds 0.3, 0.6 smoothed by 1 (0.15)",
       bw(zero + R"("noise_treshold_low": 0.3, "noise_treshold_high": 0.6, "noise_smooth": 1)"), {"0.3 0 0"},
       {grey(0.3074074074)}},
      {"both thresholds 0: none", bw(zero + R"("noise_treshold_low": 0, "noise_treshold_high": 0)"), {"0.3 0 0"},
       {grey(0.3)}},
  });
}

// Constant keys take part in the bounds; without keys both are (0, 0, 0, 0).
TEST(GradRamp, ColourBounds) {
  using namespace textest;
  // The bounds are the smallest and largest value of each channel over the keys. In the intensity
  // row the alphas are the means of the bounds, 0.6 / 3 = 0.2 and 1.8 / 3 = 0.6; both key colours
  // have the mean 0.4, so alphas taken from the keys would differ.
  const struct {
    const char* label;
    Params params;
    AColor lo, hi;
  } cases[] = {
      {"two constant keys",
       {{"positions", TeskParamValue::ofList({F(0.1), F(0.9)})},
        {"colors", TeskParamValue::ofList({C(0.2f, 0.4f, 0.6f), C(0.8f, 0.1f, 0.3f)})}},
       AColor(0.2f, 0.1f, 0.3f, 1),
       AColor(0.8f, 0.4f, 0.6f, 1)},
      // The ramp's bounds take each bound's mean as its alpha; the common
      // modifiers after it do the same.
      {"alpha from intensity",
       {{"positions", TeskParamValue::ofList({F(0.1), F(0.9)})},
        {"colors", TeskParamValue::ofList({C(0.2f, 0.4f, 0.6f), C(0.8f, 0.1f, 0.3f)})},
        {"alpha_from_intensity", I(1)}},
       AColor(0.2f, 0.1f, 0.3f, 0.2f),
       AColor(0.8f, 0.4f, 0.6f, 0.6f)},
      {"no keys", {}, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectColourBounds("TexGradRamp", c.params, c.lo, c.hi);
  }
}

TEST(GradRamp, ParamdumpPrintsTheTable) {
  // The number after the type is the default that the other tests lean on: interpolation 1 makes
  // unlisted segments linear, and gradient_type 0 is why rows wanting the position to be u must
  // set 4. Parameter names are spelled as the scenes above use them.
  textest::expectParamdumpListing(
      "TexGradRamp",
      textest::mapped({"positions: float = 0.5, positions of the given colors",
                       "colors: acolor texture, unlimited list, the given colors",
                       "texture_map: acolor texture, the texture used for mapped gradient ramp",
                       "gradient_type: integer = 0, 0:four corner, 1:box, 2:diagonal, 3:lighting, 4:linear, 5:mapped, "
                       "6:normal, 7:pong, 8:radial, 9:spiral, 10:sweep, 11:tartan",
                       "interpolation: integer = 1, 0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike",
                       "noise_amount: float = 0, Distortion noise amount",
                       "noise_type: integer = 0, 0:regular, 1:fractal, 2:turbulence",
                       "noise_size: float = 1, default = 1.0", "noise_phase: float = 0, default = 0.0",
                       "noise_levels: float = 4, default = 4.0", "noise_treshold_low: float = 0, default = 0.0f",
                       "noise_treshold_high: float = 0, default = 1.0f", "noise_smooth: float = 0, default = 0.0f"}));
}

}  // namespace

namespace {

// The real-time description is the mapped texture's bake: the raw ramp over
// the unit uvw square as one 512 x 512 bitmap.
TEST(GradRamp, RealTimeDescriptionIsTheBake) {
  // Declared first so that the folder is still in scope when the program reads the scene from it.
  TempFolder dir;
  // bw() returns the generator and the ramp without brackets, so the plugin list's brackets are
  // added here. The ramp keeps the name t, which the command line asks for.
  const std::string scene = dir.write(
      "scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [" + bw(R"("gradient_type": 8)") + "]}");
  std::string out;
  // The quotes keep the two plugin folders, joined by a semicolon, together as one argument.
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                                     TESK_TEST_PLUGIN_DIR + "\" -rt MaterialDescriptor color " + scene + " t",
                                 &out);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // The newline is part of the text looked for, so the size line "bitmap 0: 512 x 512" cannot
  // satisfy this check; the output needs both a line that ends after the index and one that gives
  // the size.
  EXPECT_NE(out.find("bitmap 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bitmap 0: 512 x 512\n"), std::string::npos) << out;
}

}  // namespace
