// TexChecker through the built library: its descriptors and paramdump's
// listing, then the board's cases at uv points of a TestWorldUVWGen (the
// uvw is the point): cells and their edges, contrast, the fallbacks and
// their bounds, the filtered look-up's limits, coordinates far beyond the
// 32-bit range, and input that is not a number.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>

using namespace textest;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
// This black has alpha 0, the listed default of black_color, so a black cell expects a transparent
// result and not an opaque one.
const AColor white(1, 1, 1, 1), black(0, 0, 0, 0);

TEST(TexCheckerLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexChecker", "Checker-board Texture plugin for Tesk", 2004110502);
  StandaloneRig rig;
  TextureRig::Texture& t = rig.texture("TexChecker");
  EXPECT_NE(t.plugin->getInterface(EXT_RTTEX), nullptr);
}

// The expected strings carry type, default and help text, so a change to any of these in the
// plug-in's parameters has to be repeated here.
TEST(TexCheckerLibrary, ParamdumpListsTheMappedBlockThenItsThree) {
  expectParamdumpListing("TexChecker", mapped({"white_color: acolor texture = AColor(1, 1, 1, 1), The white checker color",
                                               "black_color: acolor texture = AColor(0, 0, 0, 0), The black checker color",
                                               "contrast: float texture = 1, Contrast value"}));
}

TEST(TexCheckerTest, CellsEdgesAndContrast) {
  const AColor w(0.8f, 0.6f, 0.4f, 1), b(0.2f, 0.1f, 0, 0.5f);
  // Expected colour for a weight c of w and 1 - c of b, alpha included. The weight is not clamped,
  // so contrast above 1 extrapolates: mixOf(1.5f) has red 0.8 * 1.5 - 0.2 * 0.5 = 1.1, and
  // mixOf(-0.5f) has red -0.1.
  auto mixOf = [&](float c) {
    return AColor(w.color.r * c + b.color.r * (1 - c), w.color.g * c + b.color.g * (1 - c),
                  w.color.b * c + b.color.b * (1 - c), w.alpha * c + b.alpha * (1 - c));
  };
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
  };
  const Params colours = {{"white_color", colorValue(w)}, {"black_color", colorValue(b)}};
  // Appends to a copy, so each contrast case keeps both colours bound and leaves the shared list
  // unchanged for the next one.
  auto with = [&](Params more) {
    Params p = colours;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // The expected cell follows the parity of floor(2u) + floor(2v): (0.75, 0.25) gives 1 + 0, odd,
  // so black, while (-0.25, -0.25) gives -1 - 1, even, so white. The contrast k weights the cell's
  // own colour by (1 + k) / 2 and the other by (1 - k) / 2, hence 0.5 for contrast 0 and 1.5 for
  // contrast 2. Floats as large as 3e9 are whole and even, so in the far cases v alone decides the
  // colour.
  const Case cases[] = {
      {"(0.25, 0.25) is white", {}, 0.25f, 0.25f, white},
      {"(0.75, 0.25) is black", {}, 0.75f, 0.25f, black},
      {"(0.25, 0.75) is black", {}, 0.25f, 0.75f, black},
      {"(0.75, 0.75) is white", {}, 0.75f, 0.75f, white},
      {"(-0.25, 0.25) is black: floor(-0.5) = -1", {}, -0.25f, 0.25f, black},
      {"(-0.25, -0.25) is white", {}, -0.25f, -0.25f, white},
      {"a point on a cell edge belongs to the cell above: (0.5, 0.25) black", {}, 0.5f, 0.25f, black},
      {"(0.25, 0.5) black", {}, 0.25f, 0.5f, black},
      {"(0, 0) white", {}, 0, 0, white},
      {"sub-textures: a white cell", colours, 0.25f, 0.25f, w},
      {"sub-textures: a black cell", colours, 0.75f, 0.25f, b},
      {"contrast 0: the mean in a white cell", with({{"contrast", F(0)}}), 0.25f, 0.25f, mixOf(0.5f)},
      {"contrast 0: the mean in a black cell", with({{"contrast", F(0)}}), 0.75f, 0.25f, mixOf(0.5f)},
      {"contrast 2: 1.5 W - 0.5 B in a white cell", with({{"contrast", F(2)}}), 0.25f, 0.25f, mixOf(1.5f)},
      {"contrast 2: 1.5 B - 0.5 W in a black cell", with({{"contrast", F(2)}}), 0.75f, 0.25f, mixOf(-0.5f)},
      {"u = 3e9 (2u beyond 32 bits): 6e9 is even, white", {}, 3e9f, 0.25f, white},
      {"u = 3e9, v = 0.75: black", {}, 3e9f, 0.75f, black},
      {"u = -3e9, v = 0.25: white", {}, -3e9f, 0.25f, white},
      {"u = 1e30 (beyond 64 bits), v = 0.75: black", {}, 1e30f, 0.75f, black},
      {"u = 3e38 (2u beyond the float range), v = 0.25: white", {}, 3e38f, 0.25f, white},
  };
  // A new rig per case keeps parameters and logged warnings from carrying over. The texture is
  // made before begin(), and the look-up comes after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexChecker", c.params);
    rig.begin();
    expectColor(rig.color(c.u, c.v), c.expected);
  }
}

TEST(TexCheckerTest, FallbacksAndBounds) {
  struct Case {
    const char* label;
    Params params;
    AColor lo, hi;
  };
  // Bounds are taken per channel, not per colour. In the two-colour case the low bound takes red
  // and alpha from black_color but green from white_color (0.2 against 0.4), so it equals neither
  // input.
  const Case cases[] = {
      {"no sub-textures: opaque bounds although black cells have alpha 0", {}, AColor(0, 0, 0, 1), white},
      {"two colours", {{"white_color", AC(0.9f, 0.2f, 0.5f, 1)}, {"black_color", AC(0.1f, 0.4f, 0.3f, 0.25f)}},
       AColor(0.1f, 0.2f, 0.3f, 0.25f), AColor(0.9f, 0.4f, 0.5f, 1)},
      {"contrast is not consulted", {{"contrast", F(3)}}, AColor(0, 0, 0, 1), white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexChecker", c.params);
    rig.begin();
    AColor lo, hi;
    rig.bounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
  }
  // The same unset texture whose low bound has alpha 1 above returns alpha 0 in a black cell.
  // Bounds and look-up use different fallbacks for black, and this pins the look-up's side.
  StandaloneRig rig;
  rig.texture("TexChecker");
  rig.begin();
  EXPECT_EQ(rig.color(0.75f, 0.25f).alpha, 0.0f) << "the colour's black is transparent";
}

TEST(TexCheckerTest, FilteredLimits) {
  struct Case {
    const char* label;
    float u, v, du, dv;
    AColor expected;
  };
  // The even mix of this file's white and black; alpha is 0.5 as well because black's alpha is 0.
  const AColor grey(0.5f, 0.5f, 0.5f, 0.5f);
  // The footprint is the full width of the box: du = 0.25 about u = 0.5 covers 0.375 to 0.625,
  // half in each cell. For the tiny footprint, 4 * 1e-7 * 1e-7 = 4e-14 lies below the 1e-12 limit.
  // Near 3e9 neighbouring floats are 256 apart, so adding 0.1 leaves u unchanged and the box has
  // no width; the result is (0, 0, 0, 0), although the point look-up there is white.
  const Case cases[] = {
      {"footprint (0, 0) is the point value", 0.25f, 0.25f, 0, 0, white},
      {"4 du dv below 1e-12 is the point value", 0.75f, 0.25f, 1e-7f, 1e-7f, black},
      {"a box of one whole period: 0.5", 0.3f, 0.7f, 1, 1, grey},
      {"a box of three by two periods: 0.5", -1.3f, 4.2f, 3, 2, grey},
      {"a box inside one white cell", 0.25f, 0.25f, 0.2f, 0.2f, white},
      {"a box half over a white and a black cell", 0.5f, 0.25f, 0.25f, 0.1f, grey},
      {"a box of the four cells about (0.5, 0.5)", 0.5f, 0.5f, 0.5f, 0.5f, grey},
      {"u = 3e9: the box edges round together, a defined value", 3e9f, 0.25f, 0.1f, 0.1f, AColor(0, 0, 0, 0)},
      {"a footprint that is not a number: the point value", 0.25f, 0.25f, nan, 0.1f, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexChecker");
    rig.begin();
    expectColor(rig.color(c.u, c.v, c.du, c.dv), c.expected);
  }
}

TEST(TexCheckerTest, InputThatIsNotANumber) {
  {
    SCOPED_TRACE("a uvw that is not a number: the nouvw_color");
    StandaloneRig rig;
    rig.texture("TexChecker", {{"nouvw_color", AC(0.1f, 0.2f, 0.3f, 1)}});
    rig.begin();
    expectColor(rig.color(nan, 0.25f), AColor(0.1f, 0.2f, 0.3f, 1));
    // A uvw that is not a number is an ordinary miss and must stay silent, unlike the contrast
    // below.
    EXPECT_TRUE(rig.log.warnings.empty());
  }
  {
    SCOPED_TRACE("a contrast that is not a number: 1, one warning a frame");
    StandaloneRig rig;
    rig.texture("TexChecker", {{"contrast", F(nan)}});
    rig.begin();
    expectColor(rig.color(0.25f, 0.25f), white);
    expectColor(rig.color(0.75f, 0.25f), black);
    // Two look-ups were made in this frame, so a count of 1 shows that the warning is not repeated
    // per sample. ASSERT stops the test here because the next lines index warnings[0].
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_NE(rig.log.warnings[0].find("TexChecker \"probe\""), std::string::npos) << rig.log.warnings[0];
    EXPECT_NE(rig.log.warnings[0].find("contrast"), std::string::npos) << rig.log.warnings[0];
    // A new frame re-arms the warning. The log keeps the earlier entry, so the count goes to 2.
    rig.frame();
    rig.color(0.25f, 0.25f);
    EXPECT_EQ(rig.log.warnings.size(), 2u) << "the next frame says it again";
  }
}

TEST(TexCheckerTest, SubTexturesOfTheWrongKindAreNone) {
  // A UVW generator as the white colour binds null: the white fallback.
  StandaloneRig rig;
  TextureRig::Texture& generator = rig.make(worldUVWLibrary(), "TestWorldUVWGen");
  TextureRig::Texture& colour = rig.make(testTextures(), "TestCommonTexture", {{"raw_color", C(0.3f, 0.3f, 0.3f)}});
  // Both inputs get a plug-in of a kind they can't use, and the result must be that of unset
  // inputs. Had contrast taken 0.3 from the colour texture, the white cell would weigh white by
  // only (1 + 0.3) / 2 = 0.65.
  rig.texture("TexChecker", {{"white_color", P(generator.plugin)}, {"contrast", P(colour.plugin)}});
  rig.begin();
  expectColor(rig.color(0.25f, 0.25f), white);
  expectColor(rig.color(0.75f, 0.25f), black);
}

TEST(TexCheckerTest, BumpIsTheUnitDifferenceGradient) {
  // Filtered look-ups at footprint (0.1, 0.1) across the edge at u = 0.5:
  // the intensity falls by 1 over the step, so the bump's u part is 1 / 0.1.
  StandaloneRig rig;
  rig.texture("TexChecker");
  rig.begin();
  // The box about u = 0.45 covers 0.4 to 0.5, all white, and one step on it covers 0.5 to 0.6, all
  // black. A step of 0.1 in v stays inside the white cell, so the v part is 0.
  TeskContext& c = rig.at(0.45f, 0.25f);
  // Each derivative moves along one axis, which makes the footprint (0.1, 0.1).
  c.rayresult.dPdx = Vector(0.1f, 0, 0);
  c.rayresult.dPdy = Vector(0, 0.1f, 0);
  const Vector bump = rig.self->color()->getTexBump(c);
  EXPECT_NEAR(bump.x, 10.0f, 1e-3f);
  EXPECT_NEAR(bump.y, 0.0f, 1e-6f);
  EXPECT_EQ(bump.z, 0.0f);
}

}  // namespace
