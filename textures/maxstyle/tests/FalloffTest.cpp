// TexFalloff through texprobe on tesk_TexMax: each falloff type along the
// directions it can take (the view, the screen derivatives of -dd, an
// explicit vector, the object's axes of -object, the world axes) against
// values worked by hand and, for Fresnel, the textbook reflectance from
// Snell's law; the distance blend from -camera; blend_input against
// blend_output; the blend of the colours' bumps. The loaded library for
// what texprobe cannot show: the output's bounds and a hit that carries no
// shade instance.
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace textest;

namespace {

// The unpolarised reflectance of a dielectric of relative index eta seen at
// cosine cosi, from the refracted cosine by Snell's law.
double textbookFresnel(double cosi, double eta) {
  // Once the squared sine of the refracted angle reaches 1 there is no refracted ray, and
  // returning here keeps the square root below from a negative argument: eta 0.7 at 60 degrees
  // gives 0.75 / 0.49 = 1.53.
  const double sin2t = (1 - cosi * cosi) / (eta * eta);
  if (sin2t >= 1) return 1;
  const double cost = std::sqrt(1 - sin2t);
  // The amplitudes of the two polarisations, whose squares are averaged. Head-on with eta 1.6 both
  // have the size 0.6 / 2.6, so the result is 0.05325.
  const double rs = (cosi - eta * cost) / (cosi + eta * cost);
  const double rp = (eta * cosi - cost) / (eta * cosi + cost);
  return 0.5 * (rs * rs + rp * rp);
}

// A hit at the origin with normal (0, 0, 1), the ray at `degrees` from the
// normal (in the x-z plane, coming down).
std::string seenAt(double degrees) {
  // The ray comes down onto the surface, hence the minus before the cosine: 60 degrees gives
  // (0.866025404, 0, -0.5), whose reverse makes a cosine of 0.5 with the normal.
  const double a = degrees * M_PI / 180;
  char line[128];
  std::snprintf(line, sizeof line, "0 0 0 0 0 1 %.9g 0 %.9g", std::sin(a), -std::cos(a));
  return line;
}

// params is the inside of a JSON object: callers put the commas between settings, and an empty
// string leaves them at their defaults. The targets "t" and "t::blend_output" depend on the name
// given here.
std::string falloff(const std::string& params) {
  return R"({"type": "TexFalloff", "name": "t", "params": {)" + params + "}}";
}

struct Case {
  std::string label;
  std::string plugins;
  std::string target;   // "t" (the colour) or "t::blend_output"
  std::string options;  // texprobe's
  // Three numbers give a position alone, as in the distance blend's rows; nine add the normal and
  // the ray direction.
  std::string point;
  // Four numbers for the colour, one for blend_output, and three for either target under -bump.
  std::vector<double> expected;
  double tolerance = 1e-6;
};

// Each case is probed at one point in a scene of its own. ASSERT leaves this function, so a
// missing answer is not read through answers[0], but the cases after it are dropped too.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProbeRun run = probeScene(c.plugins, c.target, c.options, {c.point});
    ASSERT_EQ(run.answers.size(), 1u);
    expectNumbers(run.answers[0], c.expected, c.tolerance);
  }
}

// A fragment with no comma at either end. The two colours differ in red, green and blue, so each
// of these shows the amount: 0.25 gives (0.4, 0.3, 0.45, 1).
const std::string colours = R"("color1": [0.2, 0.4, 0.6], "color2": [1, 0, 0])";
// color1 (1 - a) + color2 a.
std::vector<double> mixed(double a) { return {0.2 * (1 - a) + a, 0.4 * (1 - a), 0.6 * (1 - a), 1}; }

TEST(TexFalloffTest, FresnelIsTheTextbookReflectance) {
  std::vector<Case> cases;
  cases.push_back({"ior 1.6 head-on: ((1.6 - 1)/(1.6 + 1))^2", falloff(R"("type": 2)"), "t::blend_output", "",
                   seenAt(0), {0.0533}, 1e-4});
  // The six decimals of to_string hold these three indices in full. Case keeps the label as a
  // string of its own, so the local buffer can be overwritten on each turn.
  for (double ior : {1.6, 1.33, 2.4})
    for (double deg : {0.0, 30.0, 60.0, 80.0, 89.0}) {
      char label[64];
      std::snprintf(label, sizeof label, "ior %g at %g degrees", ior, deg);
      cases.push_back({label, falloff(R"("type": 2, "fresnel_ior": )" + std::to_string(ior)),
                       "t::blend_output", "", seenAt(deg), {textbookFresnel(std::cos(deg * M_PI / 180), ior)}, 1e-5});
    }
  // The reflectance reaches 1 only at 90 degrees. At 89.99 the cosine is about 0.000175 and the
  // textbook value is about 0.001 short of 1, hence the wider tolerance.
  cases.push_back({"towards 1 at grazing", falloff(R"("type": 2)"), "t::blend_output", "", seenAt(89.99), {1}, 2e-3});
  // Normal and ray are both (0, 0, -1), so the cosine against the reversed ray is -1; the expected
  // (0.6 / 2.6)^2 is the head-on value of the front.
  cases.push_back({"from the back: the direction turned to the normal's side", falloff(R"("type": 2)"),
                   "t::blend_output", "", "0 0 0 0 0 -1 0 0 -1", {0.0532544}, 1e-6});
  // The ray is 30 degrees off the normal. With the normal's length left in, the cosine would be
  // 1.732 instead of 0.866.
  cases.push_back({"a normal of length 2: the cosine from the unit normal", falloff(R"("type": 2)"),
                   "t::blend_output", "", "0 0 0 0 0 2 0.5 0 -0.866025404", {textbookFresnel(0.866025404, 1.6)},
                   1e-5});
  // The critical angle for 0.7 is about 44.4 degrees, and this row and the next lie on either side
  // of it: 0.75 / 0.49 = 1.53 against 0.25 / 0.49 = 0.51.
  cases.push_back({"ior 0.7 past the critical angle: total reflection", falloff(R"("type": 2, "fresnel_ior": 0.7)"),
                   "t::blend_output", "", seenAt(60), {1}, 1e-6});
  cases.push_back({"ior 0.7 inside the critical angle", falloff(R"("type": 2, "fresnel_ior": 0.7)"),
                   "t::blend_output", "", seenAt(30), {textbookFresnel(std::cos(M_PI / 6), 0.7)}, 1e-5});
  cases.push_back({"ior 1: no reflection", falloff(R"("type": 2, "fresnel_ior": 1)"), "t::blend_output", "",
                   seenAt(40), {0}, 1e-6});
  cases.push_back({"the colour shows the amount", falloff(R"("type": 2, )" + colours), "t", "", seenAt(60),
                   mixed(textbookFresnel(0.5, 1.6)), 1e-5});
  runCases(cases);
}

TEST(TexFalloffTest, TowardsAwayAndPerpendicularAlongTheView) {
  // Without a type the falloff is towards/away, 0.5 - 0.5 cos, which uses the cosine's sign: 1
  // gives 0, 0.5 gives 0.25 and -1 gives 1. Perpendicular/parallel is 1 - |cos|; in its row from
  // the back the cosine is -0.5, and without the absolute value the amount would be 1.5.
  runCases({
      {"towards/away facing the camera: color1", falloff(colours), "t", "", seenAt(0), mixed(0)},
      {"towards/away facing the camera: amount 0", falloff(""), "t::blend_output", "", seenAt(0), {0}},
      {"towards/away at 60 degrees: 0.5 - 0.5 cos", falloff(colours), "t", "", seenAt(60), mixed(0.25), 1e-6},
      {"towards/away from the back: color2", falloff(colours), "t", "", "0 0 0 0 0 -1 0 0 -1", mixed(1)},
      {"perpendicular/parallel head-on: 0", falloff(R"("type": 1)"), "t::blend_output", "", seenAt(0), {0}},
      {"perpendicular/parallel at 60 degrees: 1 - cos", falloff(R"("type": 1)"), "t::blend_output", "", seenAt(60),
       {0.5}, 1e-6},
      {"perpendicular/parallel from the back: |cos|", falloff(R"("type": 1)"), "t::blend_output", "",
       "0 0 0 0 0 -1 0.866025404 0 -0.5", {0.5}, 1e-6},
      {"shadow/light: color1", falloff(R"("type": 3, )" + colours), "t", "", seenAt(60), mixed(0)},
      {"shadow/light: amount 0", falloff(R"("type": 3)"), "t::blend_output", "", seenAt(60), {0}},
      {"an unknown type: amount 0", falloff(R"("type": 9)"), "t::blend_output", "", seenAt(60), {0}},
  });
}

TEST(TexFalloffTest, DirectionTypes) {
  // In both points the ray is at right angles to the normal. A direction type that fell back to
  // the view would give 0.5, not the 0 or 1 that the rows for a real axis along the normal expect.
  const std::string up = "0 0 0 0 1 0 0 0 -1";  // normal +y
  const std::string x = "0 0 0 1 0 0 0 0 -1";   // normal +x
  auto towards = [](int direction, const std::string& more = "") {
    return falloff(R"("direction_type": )" + std::to_string(direction) + more);
  };
  // With towards/away, 0 means the direction runs along the normal, 1 against it, and 0.5 that it
  // is perpendicular or that there is none. Having no direction is not the same as a cosine of 0
  // for Fresnel: with ior 0.8 the row expects 0, where textbookFresnel(0, 0.8) would return 1. The
  // -dd numbers are the x derivative and then the y derivative; the -object numbers are the three
  // axes and then the origin.
  runCases({
      // viewX: the x derivative normalised (unnormalised it would give -1).
      {"viewX along the normal", towards(1), "t::blend_output", "-dd 3 0 0 0 0 0", x, {0}},
      {"viewX without derivatives: no direction", towards(1), "t::blend_output", "", x, {0.5}},
      // viewY: the y derivative normalised and negated.
      {"viewY: -(0, 1, 0) against +y", towards(2), "t::blend_output", "-dd 0 0 0 0 2 0", up, {1}},
      {"viewY: -(0, 1, 0) against -y", towards(2), "t::blend_output", "-dd 0 0 0 0 2 0", "0 0 0 0 -1 0 0 0 -1", {0}},
      {"explicit (0, 0, 3) normalised", towards(3, R"(, "explicit_dir": [0, 0, 3])"), "t::blend_output", "",
       seenAt(70), {0}},
      {"explicit at 60 degrees", towards(3, R"(, "explicit_dir": [0.866025404, 0, 0.5])"), "t::blend_output", "",
       seenAt(0), {0.25}, 1e-6},
      {"explicit zero: no direction", towards(3, R"(, "explicit_dir": [0, 0, 0])"), "t::blend_output", "",
       seenAt(0), {0.5}},
      // The object turned a quarter about z: its x axis is world +y.
      {"localX of a turned object", towards(4), "t::blend_output", "-object 0 1 0 -1 0 0 0 0 1 5 5 5", up, {0}},
      {"localY of a turned object", towards(5), "t::blend_output", "-object 0 1 0 -1 0 0 0 0 1 5 5 5",
       "0 0 0 -1 0 0 0 0 -1", {0}},
      {"localZ of an object scaled by 2, normalised", towards(6), "t::blend_output",
       "-object 2 0 0 0 2 0 0 0 2 0 0 0", seenAt(50), {0}},
      {"localX of the identity, perpendicular", towards(4, R"(, "type": 1)"), "t::blend_output", "", up, {1}},
      {"worldX", towards(7), "t::blend_output", "", x, {0}},
      {"worldY", towards(8), "t::blend_output", "", up, {0}},
      {"worldZ against +y", towards(9), "t::blend_output", "", up, {0.5}},
      {"worldZ, Fresnel head-on", towards(9, R"(, "type": 2)"), "t::blend_output", "", seenAt(75), {0.0532544},
       1e-6},
      {"an unknown direction: no direction", towards(12), "t::blend_output", "", up, {0.5}},
      {"an unknown direction, Fresnel: 1", towards(12, R"(, "type": 2)"), "t::blend_output", "", up, {1}},
      {"an unknown direction, Fresnel ior 0.8: 0", towards(12, R"(, "type": 2, "fresnel_ior": 0.8)"),
       "t::blend_output", "", up, {0}},
  });
}

TEST(TexFalloffTest, DistanceBlendFromTheFrameCamera) {
  // The amount is (far - d) / (far - near) for a distance d, so 2 and 10 give 0.5 at 6. far10
  // leaves dist_near out, and its -1 at distance 20 holds only if the default is 0.
  const std::string near2far10 = R"("type": 4, "dist_near": 2, "dist_far": 10, )" + colours;
  const std::string far10 = R"("type": 4, "dist_far": 10, )" + colours;
  const std::string equal10 = R"("type": 4, "dist_near": 10, "dist_far": 10, )" + colours;
  // Kept off the origin so that the wrong reference point shows: (1, -8, 3) is 10 from this camera
  // but 8.6 from the origin.
  const std::string camera = "-camera 1 2 3";
  // blend_output carries the unclamped amount with or without dist_extrapolate; the flag decides
  // whether the colour is clamped to 0..1. At the camera itself the amount is (10 - 0) / 8 = 1.25,
  // so the colour is mixed(1.25) with the flag and mixed(1) without. Equal near and far make a
  // step: 1 below the distance, 0 from it on.
  runCases({
      {"at dist_near: 1", falloff(near2far10), "t::blend_output", camera, "1 2 1", {1}},
      {"at dist_far: 0", falloff(near2far10), "t::blend_output", camera, "1 -8 3", {0}},
      {"half way", falloff(near2far10), "t::blend_output", camera, "7 2 3", {0.5}, 1e-6},
      {"half way: the colour", falloff(near2far10), "t", camera, "7 2 3", mixed(0.5), 1e-6},
      {"camera at the origin by default", falloff(near2far10), "t::blend_output", "", "0 0 -6", {0.5}, 1e-6},
      {"twice dist_far: -1 on the output", falloff(far10), "t::blend_output", camera, "1 2 23", {-1}, 1e-6},
      {"twice dist_far: color1 for the colour", falloff(far10), "t", camera, "1 2 23", mixed(0)},
      {"twice dist_far, extrapolated: -1 on the output", falloff(far10 + R"(, "dist_extrapolate": true)"),
       "t::blend_output", camera, "1 2 23", {-1}, 1e-6},
      {"twice dist_far, extrapolated: 2 color1 - color2", falloff(far10 + R"(, "dist_extrapolate": true)"), "t",
       camera, "1 2 23", {-0.6, 0.8, 1.2, 1}, 1e-6},
      {"nearer than near, extrapolated: past color2", falloff(near2far10 + R"(, "dist_extrapolate": true)"), "t",
       camera, "1 2 3", mixed(1.25), 1e-6},
      {"nearer than near: color2", falloff(near2far10), "t", camera, "1 2 3", mixed(1)},
      {"near equal to far, at the distance: far, not 0/0", falloff(equal10), "t::blend_output", camera, "1 2 13", {0}},
      {"near equal to far, nearer: near", falloff(equal10), "t::blend_output", camera, "1 2 7", {1}},
      {"near equal to far, beyond: far", falloff(equal10), "t::blend_output", camera, "1 2 23", {0}},
      {"extrapolation is for the distance blend only", falloff(R"("dist_extrapolate": true, "use_blend_input": true,
       "blend_input": 1.5, )" + colours), "t", "", seenAt(0), mixed(1)},
  });
}

TEST(TexFalloffTest, BlendInputDrivesTheColourOnly) {
  const std::string input = R"("use_blend_input": true, "blend_input": 0.25, )" + colours;
  // Seen head-on the falloff's own amount is 0, so a colour of mixed(0.25) can come only from
  // blend_input. An input of 1.5 is cut to 1 unless the type is the distance blend with
  // dist_extrapolate. The grey texture's alpha of 0.75 differs from its colour of 0.5, which shows
  // that the named output is the one read.
  runCases({
      {"the colour follows blend_input", falloff(input), "t", "", seenAt(0), mixed(0.25), 1e-6},
      {"blend_output keeps the falloff", falloff(input), "t::blend_output", "", seenAt(0), {0}},
      {"blend_input set but not used", falloff(R"("blend_input": 0.25, )" + colours), "t", "", seenAt(0), mixed(0)},
      {"use_blend_input without blend_input: the falloff", falloff(R"("use_blend_input": true, )" + colours), "t", "",
       seenAt(60), mixed(0.25), 1e-6},
      {"blend_input past 1 is clamped", falloff(R"("use_blend_input": true, "blend_input": 1.5, )" + colours), "t",
       "", seenAt(0), mixed(1)},
      {"distance blend extrapolates blend_input",
       falloff(R"("type": 4, "dist_extrapolate": true, "use_blend_input": true, "blend_input": 1.5, )" + colours),
       "t", "", seenAt(0), mixed(1.5), 1e-6},
      {"blend_input from a texture's float output",
       std::string(R"({"type": "TestCommonTexture", "name": "grey", "params": {"raw_color": [0.5, 0.5, 0.5],
        "raw_alpha": 0.75}}, )") +
           falloff(R"("use_blend_input": true, "blend_input": "@grey::out_alpha", )" + colours),
       "t", "", seenAt(0), mixed(0.75), 1e-6},
  });
}

// The bump is the colours' bumps blended by the amount, with no term for
// the amount's own change even where the colours' intensities differ.
TEST(TexFalloffTest, BumpBlendsTheColoursBumps) {
  // One bump lies along x and the other along y, so the blended bump reads directly as the two
  // weights: at 60 degrees the amount is 0.25 and the bump (0.75, 0.25, 0).
  const std::string bumpy = R"({"type": "TestCommonTexture", "name": "b1", "params": {"raw_color": [0, 0, 0],
      "raw_bump": [1, 0, 0]}}, {"type": "TestCommonTexture", "name": "b2", "params": {"raw_color": [1, 1, 1],
      "raw_bump": [0, 1, 0]}}, )";
  runCases({
      {"towards/away at 60 degrees", bumpy + falloff(R"("color1": "@b1", "color2": "@b2")"), "t", "-bump", seenAt(60),
       {0.75, 0.25, 0}, 1e-6},
      {"constant colours: none", falloff(colours), "t", "-bump", seenAt(60), {0, 0, 0}},
      {"blend_output: none", bumpy + falloff(R"("color1": "@b1", "color2": "@b2")"), "t::blend_output", "-bump",
       seenAt(60), {0, 0, 0}},
  });
}

// The output's range; the colour's range is the colours' (the amount plays
// no part).
TEST(TexFalloffTest, Bounds) {
  struct BCase {
    const char* label;
    int type;
    float lo, hi;
  } cases[] = {{"towards/away", 0, 0, 1},      {"perpendicular/parallel", 1, 0, 1}, {"Fresnel", 2, 0, 1},
               {"shadow/light", 3, 0, 1},      {"distance blend", 4, -1e18f, 1e18f}, {"unknown type 7", 7, 0, 1}};
  for (const BCase& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    TextureRig::Texture& t = rig.make(texMax(), "TexFalloff", {{"type", I(c.type)}});
    ASSERT_NE(t.plugin, nullptr);
    rig.begin();
    auto* out = t.output<TextureFloatInterface>("blend_output");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getPlugin(), nullptr);
    // Starting values that match no row's bounds, so a call that leaves them unwritten fails.
    float lo = 5, hi = -5;
    out->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
  // The bounds are taken channel by channel, not from one colour: color1 has the smaller red but
  // the larger green, so the lower bound joins red 0.2 from color1 with green 0.3 from color2.
  TextureRig rig;
  TextureRig::Texture& t =
      rig.make(texMax(), "TexFalloff", {{"color1", AC(0.2f, 0.9f, 0.1f, 0.5f)}, {"color2", AC(0.6f, 0.3f, 0.4f, 1)}});
  rig.begin();
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0.2f, 0.3f, 0.1f, 0.5f));
  expectColor(hi, AColor(0.6f, 0.9f, 0.4f, 1));
}

// A hit with a normal but no shade instance: the local axes are no
// direction.
TEST(TexFalloffTest, LocalAxesWithoutAShadeInstance) {
  struct NCase {
    const char* label;
    int type;
    float ior;
    float expected;
  } cases[] = {{"towards/away", 0, 1.6f, 0.5f},
               {"perpendicular/parallel", 1, 1.6f, 1},
               {"Fresnel, ior above 1", 2, 1.6f, 1},
               {"Fresnel, ior 1", 2, 1.0f, 0}};
  for (int direction : {4, 5, 6})
    for (const NCase& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", direction " + std::to_string(direction));
      TextureRig rig;
      TextureRig::Texture& t = rig.make(
          texMax(), "TexFalloff", {{"type", I(c.type)}, {"direction_type", I(direction)}, {"fresnel_ior", F(c.ior)}});
      ASSERT_NE(t.plugin, nullptr);
      rig.begin();
      TeskContext& rc = rig.next();
      // Head-on, so falling back to the view would show: it would give 0 for the first two rows
      // and about 0.053 for Fresnel with ior 1.6, against the expected 0.5, 1 and 1.
      rc.rayDir = Vector(0, 0, -1);
      rc.rayresult.normal = Vector(0, 0, 1);
      rc.rayresult.shadeInstance = nullptr;
      rc.hitFlags = hitFlagSurface;
      // The same values as for an unknown direction type in DirectionTypes: Fresnel without a
      // direction is 1 for an ior above 1 and otherwise 0.
      EXPECT_FLOAT_EQ(t.output<TextureFloatInterface>("blend_output")->getTexFloat(rc), c.expected);
    }
}

}  // namespace
