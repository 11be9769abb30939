// TexMarble through the built library: its descriptors and paramdump's
// listing; the veins' cases (straight veins, a width of 1, the contrast's
// two ends, octave counts and ratios that must agree); the share of the
// pure vein colour over a sweep of v against (2/pi) asin(width); the bounds
// over a sweep; a width that is not a number.
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace textest;

namespace {

// The colours an unconnected filler and vein fall back to, repeated here because the plug-in keeps
// its own in an anonymous namespace; the two sets must change together.
const AColor filler(1, 1, 1, 1), vein(0.3f, 0, 0, 1);

// Builds a new rig for every call, so no parameter or log entry of one case reaches the next.
AColor marbleAt(const Params& params, float u, float v) {
  StandaloneRig rig;
  rig.texture("TexMarble", params);
  rig.begin();
  return rig.color(u, v);
}

TEST(TexMarbleLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexMarble", "Marble texture plugin for Tesk", 200712100);
  // Tied to declareParams: a parameter added, renamed or given another type there has to change
  // here too.
  expectParamdumpListing(
      "TexMarble", mapped3dListing({"filler_color_tex: acolor texture", "vein_color_tex: acolor texture",
                                    "vein_width: float texture", "diffusion: float texture", "contrast: float texture",
                                    "amplitude: float texture", "ratio: float texture", "ripples: acolor texture",
                                    "depth_min: float texture", "depth_max: float texture"}));
}

TEST(TexMarbleTest, Veins) {
  // With width 0 and v = 0.5, s and x are 1; the default diffusion of 0.5 then gives x / df = 2,
  // and 2 * 0.3926975 is about pi/4.
  const float h = std::numbers::sqrt2_v<float> / 2;  // the fade's sine at x = 2 df
  struct Case {
    const char* label;
    Params params;
    float v;
    AColor expected;
  };
  // Amplitude 0 skips the noise, so e is v itself and each colour can be worked out by hand. At
  // width 0 and v = 0, s equals the width, and the strict vw > s sends the point to the fade, not
  // the vein. With contrast 1 at v = 0.5, b is 1.414, the weights are -0.914 for the vein and
  // 1.914 for the filler, and red comes to about 1.64.
  const Case cases[] = {
      {"amplitude 0: a straight vein at v = 0.02 (s = 0.063)", {{"amplitude", F(0)}}, 0.02f, vein},
      {"amplitude 0: the vein again one unit on", {{"amplitude", F(0)}}, 3.02f, vein},
      {"width 1 is 0.99999: s = 0.988 is vein",
       {{"amplitude", F(0)}, {"vein_width", F(1)}, {"diffusion", F(0)}},
       0.45f,
       vein},
      {"width 1 is 0.99999: s = 1 leaves it",
       {{"amplitude", F(0)}, {"vein_width", F(1)}, {"diffusion", F(0)}},
       0.5f,
       filler},
      {"contrast 0, x = 2 df: F sin(pi/4) + V (1 - sin(pi/4))",
       {{"amplitude", F(0)}, {"vein_width", F(0)}, {"contrast", F(0)}},
       0.5f,
       AColor(h + 0.3f * (1 - h), h, h, 1)},
      {"contrast 1 starts at V / 2 + F / 2",
       {{"amplitude", F(0)}, {"vein_width", F(0)}, {"contrast", F(1)}},
       0,
       AColor(0.65f, 0.5f, 0.5f, 1)},
      {"contrast 1, x = 2 df: past the filler",
       {{"amplitude", F(0)}, {"vein_width", F(0)}, {"contrast", F(1)}},
       0.5f,
       AColor(0.3f * (0.5f - 2 * h) + 0.5f + 2 * h, 0.5f + 2 * h, 0.5f + 2 * h, 1)},
      {"contrast above 1 is 1",
       {{"amplitude", F(0)}, {"vein_width", F(0)}, {"contrast", F(7)}},
       0,
       AColor(0.65f, 0.5f, 0.5f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The tolerance covers the pattern's rounded constants: its fade angle here is 0.785395, where
    // pi/4 is 0.785398.
    expectColor(marbleAt(c.params, 0.3f, c.v), c.expected, 2e-5f);
  }
}

// Parameters that must draw alike, at a sweep of points.
TEST(TexMarbleTest, SettingsThatAgree) {
  struct Case {
    const char* label;
    Params a, b;
  };
  // Ratio 0 zeroes the amplitude after the first octave, and depths 0 and 2 average to one octave,
  // so both sides sum the same single noise value. Depths 0 and 1 average to 0.5, which truncates
  // to no octave. An amplitude of 1e-5 fails the strict amp > tiny.
  const Case cases[] = {
      {"ratio 0 keeps the first octave", {{"ratio", F(0)}}, {{"ratio", F(0.5)}, {"depth_max", F(2)}}},
      {"no octave (depth 0 and 1) bends nothing", {{"depth_max", F(1)}}, {{"amplitude", F(0)}}},
      {"amplitude 1e-5 is straight", {{"amplitude", F(1e-5)}}, {{"amplitude", F(0)}}},
      {"ripples (2, 1, 1) is u at twice the scale", {{"ripples", AC(2, 1, 1, 1)}}, {{"ripples", AC(1, 1, 1, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig a, b;
    a.texture("TexMarble", c.a);
    b.texture("TexMarble", c.b);
    a.begin();
    b.begin();
    bool differs = false;
    for (int i = 0; i < 50; i++) {
      const float u = 0.37f * float(i), v = 0.113f * float(i);
      // The label decides the sampling: only a case whose label begins with "ripples" has u
      // doubled on its second side, so rewording that label changes what is compared.
      const bool scaled = std::string(c.label).rfind("ripples", 0) == 0;
      const AColor x = a.color(u, v), y = b.color(scaled ? 2 * u : u, v);
      expectColor(x, y, 1e-5f);
      // Guards against two plain filler sweeps agreeing trivially. Green is enough to tell, being
      // 1 in the filler and 0 in the vein.
      differs |= x.color.g != filler.color.g;
    }
    EXPECT_TRUE(differs) << "the sweep should cross a vein";
  }
}

// Straight veins: pure vein colour where sin(pi frac(v)) < width, a share
// of (2/pi) asin(width) of a sweep of v.
TEST(TexMarbleTest, VeinShareOfASweep) {
  // The sine stays below the width for asin(width) / pi at each end of a period, hence the factor
  // 2. Width 0.1 gives 0.0638, about 6377 of the 100000 samples.
  for (float width : {0.05f, 0.1f, 0.3f, 0.6f, 0.9f}) {
    SCOPED_TRACE(width);
    StandaloneRig rig;
    rig.texture("TexMarble", {{"amplitude", F(0)}, {"vein_width", F(width)}});
    rig.begin();
    constexpr int n = 100000;
    int inVein = 0;
    for (int i = 0; i < n; i++) {
      const AColor c = rig.color(0.5f, (float(i) + 0.5f) / n);
      // Exact comparison works because the vein branch returns its colour unblended, while any
      // share of the white filler lifts green above 0.
      inVein += c.color.r == vein.color.r && c.color.g == 0 && c.color.b == 0;
    }
    EXPECT_NEAR(double(inVein) / n, 2 / std::numbers::pi * std::asin(double(width)), 1e-3);
  }
}

TEST(TexMarbleTest, BoundsContainASweep) {
  // Contrast 0 takes the mixColors branch and stops at the filler; 0.5 and 1 take the weighted
  // one, where the filler's weight can near 1.5 and 2.5. For red, filler 0.9 and vein 0.3 put the
  // upper bound at 0.9 + 1.5 * 0.6 = 1.8.
  for (float contrast : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(contrast);
    StandaloneRig rig;
    rig.texture("TexMarble", {{"contrast", F(contrast)}, {"filler_color_tex", AC(0.9f, 0.8f, 0.2f, 1)}});
    rig.begin();
    expectSweepWithinBounds(rig, 10000, 10, 11, 1e-5f);
  }
}

TEST(TexMarbleTest, AWidthThatIsNotANumber) {
  StandaloneRig rig;
  rig.texture("TexMarble", {{"vein_width", F(std::numeric_limits<float>::quiet_NaN())}, {"amplitude", F(0)}});
  rig.begin();
  expectColor(rig.color(0.3f, 0.02f), vein);
  // At v = 0.04 the sine is 0.125, just past the width of 0.1, so this point lies in the fade and
  // would shift with any other fallback width.
  expectColor(rig.color(0.3f, 0.04f), marbleAt({{"amplitude", F(0)}}, 0.3f, 0.04f));
  // Two look-ups follow one begin, yet a single warning is expected. The comparison texture logs
  // to its own rig.
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexMarble \"probe\": vein_width is not a finite number; 0.1 is used\n");
}

}  // namespace
