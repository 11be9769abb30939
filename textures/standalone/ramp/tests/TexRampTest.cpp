// TexRamp through the built library: its descriptors and paramdump's
// listing; the ramp's cases (linear keys, four corners, the UV product and
// tartan at the centre, wrapping, steps, a type past the last, grey under
// hue noise, the shorter of unequal lists and its warning); the bounds over
// a sweep. Textured key positions on 1 and 8 threads: scenes/perlin.json
// (standalone_textures_tests).
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>

using namespace textest;

namespace {

TeskParamValue floats(const std::vector<float>& v) { return floatList({v.begin(), v.end()}); }
// Just the rgb of each AColor goes into the list, so this helper cannot set a key's alpha.
TeskParamValue colors(const std::vector<AColor>& v) {
  std::vector<Color> c;
  for (const AColor& a : v) c.push_back(a.color);
  return colorList(c);
}

const AColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);

// The names, defaults and value numbers are spelled out here, so a change to them in the plug-in
// has to be made in this list too.
TEST(TexRampLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexRamp", "Ramp Texture plugin for Tesk", 200512270);
  expectParamdumpListing(
      "TexRamp",
      mapped({"positions: list, unlimited list, positions of the given colors",
              "colors: acolor texture, unlimited list, the given colors",
              "type: integer = 0, 0:V, 1:U, 2:(U+V)/2, 3:radial, 4:circular, 5:box, 6:UV, 7:four corner, 8:tartan",
              "interpolation: integer = 1, 0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike",
              "u_wave: float = 0, Sine wave offset in the u direction",
              "v_wave: float = 0, Sine wave offset in the v direction",
              "noise_amount: float = 0, Distortion noise amount",
              "noise_frequency: float = 0.5, Distortion noise frequency",
              "hue_noise_amount: float = 0, Hue noise amount", "hue_noise_frequency: float = 0.5, Hue noise frequency",
              "saturation_noise_amount: float = 0, Saturation noise amount",
              "saturation_noise_frequency: float = 0.5, Saturation noise frequency",
              "value_noise_amount: float = 0, Value noise amount",
              "value_noise_frequency: float = 0.5, Value noise frequency"}));
}

TEST(TexRampTest, Ramps) {
  // With red at 0 and blue at 1, a linear look-up at parameter l gives (1 - l, 0, l), so the
  // expected colour shows l directly: (0.75, 0, 0.25) means 0.25. The first cases set the other
  // coordinate to 0.7 or 0.9, so following the wrong axis gives another colour.
  const Params redBlue = {{"positions", floats({0, 1})}, {"colors", colors({red, blue})}};
  // p is taken by value, so the shared redBlue list stays unchanged and each case gets its own
  // copy with the extra parameters at the end.
  auto with = [](Params p, Params more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // The positions are all equal, so sorting leaves the corners in list order. At (0.25, 0.5) red
  // and blue each weigh 0.75 x 0.5 = 0.375, green and white 0.25 x 0.5 = 0.125. White adds to all
  // three channels, hence the sums in the expected colour.
  const Params corners = {
      {"positions", floats({0, 0, 0, 0})}, {"colors", colors({red, green, blue, white})}, {"type", I(7)}};
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
  };
  // Two cases worked by hand: for type 5 at (0.75, 0.6) the larger offset from the centre is 0.25,
  // and twice that is 0.5; for type 8 at (0.75, 1) the mean of 1 and 0.5 is 0.75, which gives
  // (0.25, 0, 0.75).
  const Case cases[] = {
      {"two keys, linear, v = 0.25", redBlue, 0.7f, 0.25f, AColor(0.75f, 0, 0.25f, 1)},
      {"keys given out of order are sorted",
       {{"positions", floats({1, 0})}, {"colors", colors({blue, red})}},
       0.7f,
       0.25f,
       AColor(0.75f, 0, 0.25f, 1)},
      {"type 1 follows u", with(redBlue, {{"type", I(1)}}), 0.25f, 0.9f, AColor(0.75f, 0, 0.25f, 1)},
      {"u 1.25 wraps to 0.25", with(redBlue, {{"type", I(1)}}), 1.25f, 0.9f, AColor(0.75f, 0, 0.25f, 1)},
      {"u exactly 1 stays 1", with(redBlue, {{"type", I(1)}}), 1, 0.9f, blue},
      {"type 7: the bilinear blend of four keys", corners, 0.25f, 0.5f,
       AColor(0.375f + 0.125f, 0.125f + 0.125f, 0.375f + 0.125f, 1)},
      {"type 6 at (0.5, 0.5): key 0 times key 0", with(redBlue, {{"type", I(6)}}), 0.5f, 0.5f, red},
      {"type 8 at (0.5, 0.5): key 0", with(redBlue, {{"type", I(8)}}), 0.5f, 0.5f, red},
      {"type 8 at (0.75, 1): the mean of v' = 1 and u' = 0.5", with(redBlue, {{"type", I(8)}}), 0.75f, 1,
       AColor(0.25f, 0, 0.75f, 1)},
      {"type 3, radial, left of the centre: 0.25", with(redBlue, {{"type", I(3)}}), 0.25f, 0.5f,
       AColor(0.75f, 0, 0.25f, 1)},
      {"type 3, radial, below the centre: 1", with(redBlue, {{"type", I(3)}}), 0.5f, 0.25f, blue},
      {"type 4, circular, at a corner: 1", with(redBlue, {{"type", I(4)}}), 1, 1, blue},
      {"type 5, box, at (0.75, 0.6): 0.5", with(redBlue, {{"type", I(5)}}), 0.75f, 0.6f, AColor(0.5f, 0, 0.5f, 1)},
      {"type 9: nothing", with(redBlue, {{"type", I(9)}}), 0.3f, 0.3f, AColor(0, 0, 0, 0)},
      {"interpolation 0 steps", with(redBlue, {{"interpolation", I(0)}}), 0.3f, 0.99f, red},
      {"interpolation 2, expUp: l^2", with(redBlue, {{"interpolation", I(2)}}), 0.3f, 0.5f, AColor(0.75f, 0, 0.25f, 1)},
      {"interpolation 4, smooth at the middle: half", with(redBlue, {{"interpolation", I(4)}}), 0.3f, 0.5f,
       AColor(0.5f, 0, 0.5f, 1)},
      {"interpolation 7: nothing between keys", with(redBlue, {{"interpolation", I(7)}}), 0.3f, 0.5f,
       AColor(0, 0, 0, 0)},
      {"no keys: nothing", {}, 0.3f, 0.5f, AColor(0, 0, 0, 0)},
      {"a grey under hue noise stays grey",
       {{"positions", floats({0})}, {"colors", colors({AColor(0.4f, 0.4f, 0.4f, 1)})}, {"hue_noise_amount", F(1)}},
       0.37f,
       0.61f,
       AColor(0.4f, 0.4f, 0.4f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh rig per case keeps the parameters and logged warnings of one case out of the next.
    StandaloneRig rig;
    rig.texture("TexRamp", c.params);
    rig.begin();
    expectColor(rig.color(c.u, c.v), c.expected, 2e-6f);
  }
}

TEST(TexRampTest, UnequalListsKeepTheShorterWithAWarning) {
  StandaloneRig rig;
  // The lists must be cut before the sort: the kept positions are 0 and 1, so v = 0.5 falls
  // halfway between red and blue. Sorting first would keep 0 and 0.5 and give plain blue here.
  rig.texture("TexRamp", {{"positions", floats({0, 1, 0.5f})}, {"colors", colors({red, blue})}});
  rig.begin();
  expectColor(rig.color(0.2f, 0.5f), AColor(0.5f, 0, 0.5f, 1));
  // ASSERT rather than EXPECT stops the test when the log is empty, before warnings[0] is read.
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexRamp \"probe\": 2 colors and 3 positions; the first 2 keys are used\n");
}

// The value is infinity, not a NaN: the replacement covers whatever is not finite. With u_wave
// back at its default 0, v = 0.25 gives the plain linear blend.
TEST(TexRampTest, AWaveThatIsNotANumber) {
  StandaloneRig rig;
  rig.texture("TexRamp", {{"positions", floats({0, 1})},
                          {"colors", colors({red, blue})},
                          {"u_wave", F(std::numeric_limits<float>::infinity())}});
  rig.begin();
  expectColor(rig.color(0.2f, 0.25f), AColor(0.75f, 0, 0.25f, 1));
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexRamp \"probe\": u_wave is not a finite number; 0 is used\n");
}

TEST(TexRampTest, BoundsContainASweep) {
  struct Case {
    const char* label;
    Params params;
  };
  // The cases cover what can carry a result away from a single key's colour: blending, the product
  // of two keys, a corner list one key short, and noise applied after the look-up. Waves and
  // distortion move the look-up point, so there the key colours should still bound the result.
  const Case cases[] = {
      {"linear", {{"positions", floats({0, 0.5f, 1})}, {"colors", colors({red, green, blue})}}},
      {"UV product", {{"positions", floats({0, 1})}, {"colors", colors({red, white})}, {"type", I(6)}}},
      {"three corners", {{"positions", floats({0, 0, 0})}, {"colors", colors({red, green, blue})}, {"type", I(7)}}},
      {"colour noise",
       {{"positions", floats({0, 1})},
        {"colors", colors({AColor(0.2f, 0.3f, 0.4f, 1), AColor(0.6f, 0.5f, 0.2f, 1)})},
        {"saturation_noise_amount", F(0.5f)},
        {"value_noise_amount", F(0.5f)},
        {"hue_noise_amount", F(0.3f)}}},
      {"distortion and waves",
       {{"positions", floats({0, 1})},
        {"colors", colors({red, blue})},
        {"noise_amount", F(0.3f)},
        {"u_wave", F(0.2f)},
        {"v_wave", F(0.1f)},
        {"type", I(2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexRamp", c.params);
    rig.begin();
    expectSweepWithinBounds(rig, 10000, 3, 5, 1e-5f);
  }
}

}  // namespace
