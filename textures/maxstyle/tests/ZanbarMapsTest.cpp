// The Zanbar gradient and wood maps and the Bézier curve through the loaded
// tesk_TexMax and texprobe: each case a scene of its own, probed at its
// points (uvw = the point: a box generator over texprobe's unit box), the
// printed numbers against values worked out by hand from the maps' rules.
#include "platform/testing/RenderTestSupport.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// One inner vector per printed line. Its length depends on what is probed: one number for a float
// output, three for a bump, four for a colour with alpha.
typedef std::vector<std::vector<double>> Rows;

// texprobe's answers for `target` at each line of `points`, with `options`.
Rows probe(const std::string& plugins, const std::string& target, const std::vector<std::string>& points,
           const std::string& options = "") {
  // Declared first so that it lives until the function returns, past the run that reads both files
  // written into it.
  TempFolder dir;
  // The generator "g" is there for the maps' "@g" references. A comma always follows it, so
  // `plugins` must hold at least one plugin and must not end in a comma, or the JSON would be
  // malformed.
  const std::string scene = dir.write(
      "scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [{\"type\": \"UVWGenObjectBBox\", "
                    "\"name\": \"g\", \"params\": {}}, " + plugins + "]}");
  std::string lines;
  for (const std::string& p : points) lines += p + "\n";
  const std::string in = dir.write("in.txt", lines);
  std::string out;
  // The plugin directories are joined with a semicolon and stand in quotes, as a shell would
  // otherwise end the command there. The options go before the scene and the target, and the
  // points arrive on standard input.
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                                     TESK_TEST_PLUGIN_DIR + "\" " + options + " " + scene + " " + target + " <" + in,
                                 &out);
  // A non-fatal check, because ASSERT macros need a function returning void. After a failed run
  // the parsing still goes on with whatever was printed, so callers compare sizes before they
  // index the result.
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  Rows rows;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    // The row is added before any word is read, so an empty line still yields an empty row and row
    // i stays the answer to point i. Reading stops at the first word that is not a number.
    rows.emplace_back();
    for (double x; words >> x;) rows.back().push_back(x);
  }
  EXPECT_EQ(rows.size(), points.size());
  return rows;
}

// Filled by position in the tables below, so the order of the fields matters. A case that only
// wants another tolerance still has to pass an empty options string first.
struct Case {
  const char* label;
  std::string plugins;  // after the generator "g"
  std::string target;
  std::vector<std::string> points;
  Rows expected;  // one row per point
  std::string options;
  double tolerance = 1e-5;
};

// Runs the program once per case. Differing numbers are reported and the loop goes on, but a wrong
// count of rows or columns returns from here and skips the remaining cases, since indexing past it
// would not be valid.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rows got = probe(c.plugins, c.target, c.points, c.options);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); i++) {
      SCOPED_TRACE("point " + c.points[i]);
      ASSERT_EQ(got[i].size(), c.expected[i].size());
      for (size_t k = 0; k < got[i].size(); k++) EXPECT_NEAR(got[i][k], c.expected[i][k], c.tolerance) << k;
    }
  }
}

// The expected colour of a black to white ramp, where v is the amount itself. Alpha is 1 because
// the constant colours of the scenes come out opaque.
std::vector<double> grey(double v, double a = 1) { return {v, v, v, a}; }

// ---------------------------------------------------------------- curve

// A curve over TestFloatSource's x of the point.
std::string curve(const std::string& params) {
  // Empty params must add no comma, so that the curve can also be tested with no points at all.
  return R"({"type": "TestFloatSource", "name": "x", "params": {"from_point": true}},
    {"type": "TexBezierCurve", "name": "c", "params": {"input_float": "@x")" +
         (params.empty() ? "" : ", " + params) + "}}";
}

// A control point is six floats: x, y, the left tangent, the right tangent, with tangents relative
// to the point. In `tangent` the last point (1, 1) has the left tangent (-0.25, -0.5), a slope of
// 2, so the input 1.5 gives 1 + 2 * 0.5 = 2. With extension off, or with type 0 for that point,
// the value stays at 1.
TEST(ZanbarBezierCurve, CurvesThroughTheLibrary) {
  const std::string identity = R"("points": [0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0], "types": [0, 0])";
  const std::string sCurve = R"("points": [0, 0, 0, 0, 0.4, 0, 1, 1, -0.4, 0, 0, 0], "types": [1, 1])";
  const std::string tangent = R"("points": [0, 0, 0, 0, 0.25, 0.25, 1, 1, -0.25, -0.5, 0, 0])";
  // Without points the input passes through unclamped, as -2 and 1.7 show. The S has level
  // tangents at both ends, so extending it gives constant 0 and 1.
  runCases({
      {"no points: the input", curve(""), "c", {"0.3 0 0", "-2 0 0", "1.7 0 0"}, {{0.3}, {-2}, {1.7}}},
      {"one point: its y", curve(R"("points": [0.3, 0.7, -0.1, 0, 0.1, 0])"), "c", {"0.1 0 0", "0.9 0 0", "-4 0 0"},
       {{0.7}, {0.7}, {0.7}}},
      {"identity of type 0", curve(identity), "c", {"0.0001 0 0", "0.25 0 0", "0.5 0 0", "0.9137 0 0", "1 0 0"},
       {{0.0001}, {0.25}, {0.5}, {0.9137}, {1}}},
      {"horizontal tangents: an S, flat below the first point", curve(sCurve), "c",
       {"-0.5 0 0", "0.5 0 0", "1.5 0 0"}, {{0}, {0.5}, {1}}},
      {"the last point extended along its left tangent", curve(tangent + R"(, "types": [1, 1])"), "c", {"1.5 0 0"},
       {{2}}},
      {"... not without use_end_tangents", curve(tangent + R"(, "types": [1, 1], "use_end_tangents": false)"), "c",
       {"1.5 0 0"}, {{1}}},
      {"... not for type 0", curve(tangent + R"(, "types": [1, 0])"), "c", {"1.5 0 0"}, {{1}}},
      {"the bump of the input, unchanged",
       R"({"type": "TestFloatSource", "name": "x", "params": {"bump": [0.1, -0.2, 0.3]}},
          {"type": "TexBezierCurve", "name": "c", "params": {"input_float": "@x", )" + sCurve + "}}",
       "c", {"0.5 0 0"}, {{0.1, -0.2, 0.3}}, "-bump"},
  });
  // The S lies below the line before its middle and above it after.
  const Rows s = probe(curve(sCurve), "c", {"0.25 0 0", "0.75 0 0"});
  // Fatal, because the lines below index both rows.
  ASSERT_EQ(s.size(), 2u);
  // A cubic Bézier with these tangents has y near 0.135 at x = 0.25 and near 0.865 at x = 0.75.
  // The limits 0.2 and 0.8 therefore tell it from the straight line without fixing exact values.
  EXPECT_LT(s[0][0], 0.2);
  EXPECT_GT(s[1][0], 0.8);
  EXPECT_NEAR(s[0][0] + s[1][0], 1.0, 1e-4) << "symmetric about its middle";
}

// ---------------------------------------------------------------- gradient

std::string grad(const std::string& params) {
  // Unlike curve(), this always puts a comma before `params`, which therefore must not be empty.
  // The case without keys passes gradient_type 0, the default, just to fill the place.
  return R"({"type": "TexZanbarGrad", "name": "t", "params": {"uvwgen": "@g", )" + params + "}}";
}
// With these two keys and linear interpolation the colour equals the ramp amount, so a grey value
// in the tests below can be read directly as the result of a shape or a measure.
const std::string blackWhite = R"("positions": [0, 1], "colors": [[0, 0, 0], [1, 1, 1]])";
std::string bw(const std::string& more) { return grad(blackWhite + (more.empty() ? "" : ", " + more)); }

TEST(ZanbarGradient, KeysAndInterpolation) {
  const std::vector<double> red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, blue = {0, 0, 1, 1};
  // Keys away from 0 and 1 separate two situations. The amount 0.8 lies past the last key but
  // within 0 to 1, so linear continues the segment: t = 0.5 / 0.3 = 5/3, red -2/3 and blue 5/3.
  // The amount 7 lies outside 0 to 1 and gets the end key instead.
  const std::string twoKeys = R"("positions": [0.3, 0.6], "colors": [[1, 0, 0], [0, 0, 1]])";
  // Solid left past the last key still takes the left end of the last segment, here red. When the
  // last two keys share a position that segment has no width, and the last key's colour is
  // expected.
  runCases({
      {"keys 0.8 red, 0.2 green, 0.5 blue: sorted",
       grad(R"("positions": [0.8, 0.2, 0.5], "colors": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "interpolation": 2)"), "t",
       {"0.21 0 0", "0.49 0 0", "0.51 0 0", "0.79 0 0", "0.9 0 0"}, {green, blue, blue, red, red}},
      {"linear", bw(""), "t", {"0.25 0 0"}, {grey(0.25)}},
      {"smooth", bw(R"("interpolation": 1)"), "t", {"0.25 0 0"}, {grey(0.15625)}},
      {"nearest: a tie takes the upper key", bw(R"("interpolation": 2)"), "t", {"0.4 0 0", "0.5 0 0"},
       {grey(0), grey(1)}},
      {"solid left", bw(R"("interpolation": 3)"), "t", {"0.3 0 0", "0.7 0 0"}, {grey(0), grey(0)}},
      {"solid right", bw(R"("interpolation": 4)"), "t", {"0.3 0 0", "0.7 0 0"}, {grey(1), grey(1)}},
      {"below 0 and above 1: the end keys", grad(twoKeys + R"(, "interpolation": 1)"), "t", {"-3 0 0", "7 0 0"},
       {red, blue}},
      {"... linear too", grad(twoKeys), "t", {"-3 0 0", "7 0 0"}, {red, blue}},
      {"before the first key", grad(twoKeys), "t", {"0.1 0 0"}, {red}},
      {"linear beyond the last key extrapolates", grad(twoKeys), "t", {"0.8 0 0"}, {{-2.0 / 3, 0, 5.0 / 3, 1}}},
      {"smooth beyond the last key", grad(twoKeys + R"(, "interpolation": 1)"), "t", {"0.8 0 0"}, {blue}},
      {"solid left beyond the last key", grad(twoKeys + R"(, "interpolation": 3)"), "t", {"0.8 0 0"}, {red}},
      {"three colours, two positions: two keys",
       grad(R"("positions": [0, 1], "colors": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])"), "t", {"0.5 0 0"},
       {{0.5, 0.5, 0, 1}}},
      {"no keys", grad(R"("gradient_type": 0)"), "t", {"0.5 0 0"}, {{0, 0, 0, 0}}},
      {"the last two keys at one position",
       grad(R"("positions": [0.2, 0.5, 0.5], "colors": [[0, 0, 0], [0.5, 0.5, 0.5], [1, 1, 1]])"), "t",
       {"0.7 0 0"}, {grey(1)}},
  });
}

// Rectangle and box follow 1 - 2 * the largest distance from 0.5 along an axis: (0.25, 0.4) gives
// 1 - 0.5 = 0.5. Radial and spherical use the straight distance instead, so (0.5, 0.8) gives 1 -
// 0.6 = 0.4. Diagonal is 1 - |u - v|.
TEST(ZanbarGradient, Shapes) {
  // Pong and Sweep measure the angle at the origin, where no angle exists and 0 is expected. Pong
  // rises to 1 at 45 degrees and falls again, so 60 degrees gives 2 - 60/45 = 2/3; Sweep falls
  // from 1 at 0 degrees to 0.5 at 45. Spiral turns about (0.5, 0.5). These angular cases use the
  // wider tolerance.
  runCases({
      {"rectangle", bw(R"("gradient_type": 2)"), "t", {"0.5 0.5 0", "0 0.5 0", "0.25 0.4 0"},
       {grey(1), grey(0), grey(0.5)}},
      {"diagonal", bw(R"("gradient_type": 3)"), "t", {"0.2 0.2 0", "0.2 0.5 0"}, {grey(1), grey(0.7)}},
      {"radial", bw(R"("gradient_type": 1)"), "t", {"0.5 0.8 0"}, {grey(0.4)}},
      {"tartan", bw(R"("gradient_type": 7)"), "t", {"0.1 0.4 0"}, {grey(0.8)}},
      {"spherical", bw(R"("gradient_type": 8)"), "t", {"0.5 0.5 0.3"}, {grey(0.6)}},
      {"box", bw(R"("gradient_type": 9)"), "t", {"0.5 0.6 0.2"}, {grey(0.4)}},
      {"Pong: 0 at the origin", bw(R"("gradient_type": 4)"), "t", {"0 0 0", "1 1 0", "0.5 0.8660254 0"},
       {grey(0), grey(1), grey(2.0 / 3)}, "", 1e-4},
      {"Sweep: 0 at the origin", bw(R"("gradient_type": 6)"), "t", {"0 0 0", "1 0 0", "1 1 0"},
       {grey(0), grey(1), grey(0.5)}, "", 1e-4},
      {"Spiral: 0 at the centre", bw(R"("gradient_type": 5)"), "t", {"0.5 0.5 0", "1 0.5 0", "0 0.5 0"},
       {grey(0), grey(0.25), grey(0.75)}, "", 1e-4},
      {"an unknown shape", bw(R"("gradient_type": 12)"), "t", {"0.7 0.7 0"}, {grey(0)}},
  });
}

TEST(ZanbarGradient, NormalsDistancesAndMaps) {
  // A camera looking along +x with z up: right is -y, backward -x.
  const std::string camera = "-camera 5 6 7 -camaxes 0 -1 0  0 0 1  1 0 0";
  // Local values go through the inverse of the object transform: scale 2 and offset 10 turn x =
  // 10.8 into 0.8 / 2 = 0.4, and a normal of 0.6 into 0.3 with no renormalising. Camera distances
  // use only the axes: (0, -0.4, 0) gives 0.4 along right (0, -1, 0), although the camera stands
  // at (5, 6, 7). The map amount is the mean (0.2 + 0.4 + 0.9) / 3 = 0.5.
  runCases({
      {"view normal", bw(R"("type": 1)"), "t", {"0 0 0 0 0 1 0 0.6 -0.8"}, {grey(0.8)}},
      {"view normal, its absolute value", bw(R"("type": 1)"), "t", {"0 0 0 0 0 -1 0 0.6 -0.8"}, {grey(0.8)}},
      {"towards: 0", bw(R"("type": 1, "normal_function": 1)"), "t", {"0 0 0 0 0 1 0 0.6 -0.8"}, {grey(0)}},
      {"Fresnel: 0", bw(R"("type": 1, "normal_function": 2)"), "t", {"0 0 0 0 0 1 0 0.6 -0.8"}, {grey(0)}},
      {"world Y normal", bw(R"("type": 1, "normal_type": 5)"), "t", {"0 0 0 0 0.6 0.8"}, {grey(0.6)}},
      {"local X normal (object scaled by 2)", bw(R"("type": 1, "normal_type": 1)"), "t", {"0 0 0 0.6 0 0.8"},
       {grey(0.3)}, "-object 2 0 0 0 2 0 0 0 2 10 0 0"},
      {"camera Z normal", bw(R"("type": 1, "normal_type": 9)"), "t", {"0 0 0 -0.6 0 0.8"}, {grey(0.6)}, camera},
      {"view distance: z", bw(R"("type": 2)"), "t", {"3 4 0.35"}, {grey(0.35)}},
      {"world X distance", bw(R"("type": 2, "normal_type": 4)"), "t", {"0.45 4 9"}, {grey(0.45)}},
      {"local X distance", bw(R"("type": 2, "normal_type": 1)"), "t", {"10.8 0 0"}, {grey(0.4)},
       "-object 2 0 0 0 2 0 0 0 2 10 0 0"},
      {"camera X distance: row 0 of the matrix", bw(R"("type": 2, "normal_type": 7)"), "t", {"0 -0.4 0"},
       {grey(0.4)}, camera},
      {"camera Y distance: row 1", bw(R"("type": 2, "normal_type": 8)"), "t", {"0 0 0.7"}, {grey(0.7)}, camera},
      {"camera Z distance: minus row 2", bw(R"("type": 2, "normal_type": 9)"), "t", {"0.3 5 7"}, {grey(0.3)},
       camera},
      {"to object: 0", bw(R"("type": 2, "normal_type": 10)"), "t", {"0.3 0.3 0.3"}, {grey(0)}},
      {"map: the texture's mean",
       R"({"type": "TestCommonTexture", "name": "m", "params": {"raw_color": [0.2, 0.4, 0.9]}}, )" +
           bw(R"("type": 4, "texture_map": "@m")"),
       "t", {"0 0 0"}, {grey(0.5)}},
      {"map without a texture: 0", bw(R"("type": 4)"), "t", {"0.7 0 0"}, {grey(0)}},
      {"light and random: 0", bw(R"("type": 3)"), "t", {"0.7 0 0"}, {grey(0)}},
      {"a constant curve_input", bw(R"("use_curve_input": true, "curve_input": 0.5)"), "t",
       {"0.1 0 0", "0.9 0.3 0", "-4 2 1"}, {grey(0.5), grey(0.5), grey(0.5)}},
      {"curve_input unconnected: its default 0.5", bw(R"("use_curve_input": true)"), "t", {"0.1 0 0"}, {grey(0.5)}},
      {"curve_output: the amount", bw(R"("type": 2, "normal_type": 4)"), "t::curve_output", {"0.45 4 9"}, {{0.45}}},
  });
}

TEST(ZanbarGradient, NoiseParametersChangeNothing) {
  const std::string noise = R"("noise_amount": 0.8, "noise_type": 2, "noise_size": 0.1, "noise_phase": 3,
      "noise_levels": 7, "noise_treshold_low": 0.2, "noise_treshold_high": 0.6, "noise_smooth": 0.4)";
  // The radial ramp is 1 at the centre point and about 0.46 and 0.33 at the two points between, so
  // a shift of the coordinates or of the amount would show in the colour.
  const std::vector<std::string> points = {"0.1 0.2 0", "0.35 0.8 0.1", "0.77 0.5 0.9", "0.5 0.5 0.5"};
  const Rows plain = probe(bw(R"("gradient_type": 1)"), "t", points);
  const Rows noised = probe(bw(R"("gradient_type": 1, )" + noise), "t", points);
  // Compared exactly, with no tolerance, as both runs should print the same digits. The row count
  // checked in probe() keeps two empty outputs from passing.
  EXPECT_EQ(plain, noised);
}

// Constant keys take part in the bounds; without keys both are (0, 0, 0, 0).
TEST(ZanbarGradient, ColourBounds) {
  using namespace textest;
  // The bounds are taken per channel, so neither has to be one of the keys: from (0.2, 0.4, 0.6)
  // and (0.8, 0.1, 0.3) the lower is (0.2, 0.1, 0.3) and the upper (0.8, 0.4, 0.6).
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
      {"no keys", {}, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectColourBounds("TexZanbarGrad", c.params, c.lo, c.hi);
  }
}

// Without an object transform (no ObjectShadeInstance) the Local types
// measure in world space.
TEST(ZanbarGradient, LocalTypesWithoutAnObjectUseWorldValues) {
  using namespace textest;
  TextureRig rig;
  // By the parameter texts, type 2 is Distance and normal_type 2 is Local Y. No keys are set,
  // which is why the test reads curve_output and not the colour.
  TextureRig::Texture& t = rig.make(texMax(), "TexZanbarGrad", {{"type", I(2)}, {"normal_type", I(2)}});
  ASSERT_NE(t.plugin, nullptr);
  rig.begin();
  TeskContext& rc = rig.next();
  // The three coordinates differ, so reading a wrong axis would fail, and 0.375 is exact in a
  // float.
  rc.rayresult.hitPoint = TracePoint(1, 0.375, 2);
  rc.rayresult.normal = Vector(0, 0.6f, 0.8f);
  rc.rayresult.shadeInstance = nullptr;
  auto* amount = t.output<TextureFloatInterface>("curve_output");
  ASSERT_NE(amount, nullptr);
  EXPECT_FLOAT_EQ(amount->getTexFloat(rc), 0.375f);
  // Switches from distance to normal while normal_type stays at Local Y. The frame() call comes
  // between the change and the next evaluation, and the normal is not set again, so the expected
  // 0.6 relies on the context still holding it.
  t.set("type", I(1));
  rig.frame();
  EXPECT_FLOAT_EQ(amount->getTexFloat(rig.next()), 0.6f);
}

// ---------------------------------------------------------------- wood

std::string wood(const std::string& params) {
  // The generator reference comes first, so empty params leave valid JSON and the map can be
  // probed with its defaults.
  return R"({"type": "TexZanbarWood", "name": "w", "params": {"uvwgen": "@g")" +
         (params.empty() ? "" : ", " + params) + "}}";
}
// Linear rings one unit wide, no disturbance: black to white and back.
const std::string linearRings =
    R"("wood_type": 3, "wood_size": 1, "trunk_str": 0, "radial_str": 0, "width_var": 0, "angle_str": 0,
       "gain_var": 0, "wood_skew": 0.5, "low_tresh": 0, "high_tresh": 1, "grain_str": 0,
       "noise_color1": [0, 0, 0], "noise_color2": [1, 1, 1])";
// `more` may repeat a key that linearRings already sets, such as wood_skew or low_tresh. The tests
// rely on the later value winning: with skew 0.25 the point 2.125 gives 0.5, where 0.5 would give
// about 0.156.
std::string linear(const std::string& more) { return wood(linearRings + (more.empty() ? "" : ", " + more)); }
// The text ends in a comma, so it must stand in front of another plugin and never last.
std::string flat(const char* name, float r, float g, float b) {
  return std::string(R"({"type": "TestCommonTexture", "name": ")") + name + R"(", "params": {"raw_color": [)" +
         std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + "]}}, ";
}

TEST(ZanbarWood, RingsOfTheLinearSetUp) {
  // The Bézier curve 1 - x over the ring value.
  const std::string invert = R"({"type": "TexBezierCurve", "name": "c", "params": {"input_float": "@w::curve_output",
      "points": [0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0], "types": [0, 0]}}, )";
  // smoothstep(0.8) at 2.4: the triangle of f = 0.4.
  const double at24 = 0.8 * 0.8 * (3 - 1.6);
  // A skew of 0 leaves only the falling side: 1 - 0.25 = 0.75, smoothed to 0.84375. A grey
  // tex_size of 0.5 makes 1.125 / 0.5 = 2.25, the same ring position as before. With both
  // thresholds at 0.5 the value 0.4 at x = 2.2 gives black and 0.5 at x = 2.25 already white. In
  // the curve case the curve reads w::curve_output and feeds w's own curve_input.
  runCases({
      {"defaults: black", wood(""), "w", {"0.3 0.4 0.5", "2 -1 7"}, {grey(0), grey(0)}},
      {"linear rings", linear(""), "w", {"2.25 0 0", "2.5 0 0", "3.0 0 0", "2.4 0 0"},
       {grey(0.5), grey(1), grey(0), grey(at24)}},
      {"wood_skew 0.25", linear(R"("wood_skew": 0.25)"), "w", {"2.125 0 0"}, {grey(0.5)}},
      {"a black tex_skew: skew 0", flat("black", 0, 0, 0) + linear(R"("tex_skew": "@black")"), "w", {"2.25 0 0"},
       {grey(0.84375)}},
      {"a black tex_size: size 0, ring 0, no grain",
       flat("black", 0, 0, 0) + linear(R"("tex_size": "@black", "noise_color1": [0.2, 0.3, 0.4])"), "w",
       {"2.25 0 0", "5 1 1"}, {{0.2, 0.3, 0.4, 1}, {0.2, 0.3, 0.4, 1}}},
      {"a grey tex_size halves the size", flat("half", 0.5, 0.5, 0.5) + linear(R"("tex_size": "@half")"), "w",
       {"1.125 0 0"}, {grey(0.5)}},
      {"one-element texture lists for the colours",
       flat("green", 0, 1, 0) + linear(R"("noise_map1": ["@green"])"), "w", {"3.0 0 0"}, {{0, 1, 0, 1}}},
      {"a curve 1 - x swaps the ring colours",
       invert + linear(R"("use_curve_input": true, "curve_input": "@c")"), "w",
       {"2.25 0 0", "2.5 0 0", "3.0 0 0", "2.4 0 0"}, {grey(0.5), grey(0), grey(1), grey(1 - at24)}, "", 2e-5},
      {"curve_input unconnected: its default 0.5", linear(R"("use_curve_input": true)"), "w", {"2.5 0 0"},
       {grey(0.5)}},
      {"angle_rad 0: no angular distortion", linear(R"("angle_str": 1, "angle_rad": 0)"), "w",
       {"2.25 0 0", "2.4 0 0"}, {grey(0.5), grey(at24)}},
      {"equal thresholds: a step, 1 from the edge on", linear(R"("low_tresh": 0.5, "high_tresh": 0.5)"), "w",
       {"2.2 0 0", "2.25 0 0", "2.3 0 0"}, {grey(0), grey(1), grey(1)}},
  });
}

// The grain: tex_grain_str scales the strength, but whether there is grain
// at all is the unscaled grain_str's.
TEST(ZanbarWood, GrainStrengthThresholdAndLock) {
  std::vector<std::string> points;
  for (int i = 0; i < 40; i++) points.push_back(std::to_string(0.37 * i) + " " + std::to_string(0.21 * i) + " 0.5");
  // The factor 900 lifts a strength of 0.001 to 0.9, so if the scaled value decided, grain would
  // be plain to see. That makes an unchanged picture at 0.001 meaningful.
  const std::string strong = flat("strong", 900, 900, 900) + flat("green", 0, 1, 0);
  // The rings are grey and the third colour red, so any excess of red over green is grain. `more`
  // follows a comma and must not be empty.
  auto grained = [&](const std::string& more) {
    return probe(strong + linear(R"("tex_grain_str": "@strong", "noise_color3": [1, 0, 0], )" + more), "w", points);
  };
  const Rows none = probe(linear(""), "w", points);
  EXPECT_EQ(grained(R"("grain_str": 0.001)"), none) << "0.001: no grain";
  const Rows some = grained(R"("grain_str": 0.0011)");
  int red = 0;
  for (const auto& row : some) red += row[0] > row[1] + 1e-3;
  EXPECT_GT(red, 0) << "0.0011: grain of the third colour";
  // Locked, the grain takes the second colour, also over noise_map3.
  const Rows locked = grained(R"("grain_str": 0.0011, "grain_lock": true, "noise_map3": ["@green"])");
  const Rows unlocked = grained(R"("grain_str": 0.0011, "noise_map3": ["@green"])");
  int greenish = 0;
  for (size_t i = 0; i < points.size(); i++) {
    EXPECT_NEAR(locked[i][0], locked[i][1], 1e-6) << points[i];
    EXPECT_NEAR(locked[i][1], locked[i][2], 1e-6) << points[i];
    greenish += unlocked[i][1] > unlocked[i][0] + 1e-3;
  }
  EXPECT_GT(greenish, 0);
}

TEST(ZanbarWood, TypesStayInRangeAndSamplesChangeNothing) {
  std::vector<std::string> points;
  // The points run from x = -4 to 4.99 and y = 3 to -1.93, so negative coordinates are covered
  // too.
  for (int i = 0; i < 30; i++)
    points.push_back(std::to_string(-4 + 0.31 * i) + " " + std::to_string(3 - 0.17 * i) + " " + std::to_string(0.4 * i));
  const std::string colours = R"("noise_color1": [0.3, 0.15, 0.05], "noise_color2": [0.9, 0.7, 0.4],
      "noise_color3": [0.2, 0.1, 0], "wood_size": 0.5)";
  for (int type : {0, 1, 2, 3}) {
    SCOPED_TRACE("wood_type " + std::to_string(type));
    const std::string base = colours + R"(, "wood_type": )" + std::to_string(type);
    // Here samples keeps its default of 4; the runs with 1 and 64 have to print exactly the same
    // numbers.
    const Rows four = probe(wood(base), "w", points);
    EXPECT_EQ(probe(wood(base + R"(, "samples": 1)"), "w", points), four);
    EXPECT_EQ(probe(wood(base + R"(, "samples": 64)"), "w", points), four);
    double lo = 1e9, hi = -1e9;
    for (const auto& row : four) {
      ASSERT_EQ(row.size(), 4u);
      // Mixing the three colours can't leave the range of their components, which is 0 to 0.9. A
      // value outside would mean a blend weight below 0 or above 1.
      for (int k = 0; k < 3; k++) {
        EXPECT_GE(row[k], 0.0 - 1e-6);
        EXPECT_LE(row[k], 0.9 + 1e-6);
      }
      EXPECT_NEAR(row[3], 1, 1e-6);
      lo = std::min(lo, row[0]), hi = std::max(hi, row[0]);
    }
    // The ring colours have red 0.3 and 0.9. A spread above 0.1 rules out a flat result, which
    // would pass the range checks above.
    EXPECT_GT(hi - lo, 0.1) << "the rings show";
  }
}

}  // namespace
