// TexCloth through the built library: its descriptors and paramdump's
// listing, then the weave's cases at uv points of a TestWorldUVWGen: the
// axis of a thread, its rounded cross-section, the two halves' boundary,
// the wrap of negative coordinates, waves, spreads below the noise's
// threshold, and the bounds.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>

using namespace textest;

namespace {

// Black is opaque here, as the plug-in's gap and v thread fallbacks are.
const AColor white(1, 1, 1, 1), black(0, 0, 0, 1);
const float pi = 3.14159265f;

// A white u thread mixed over the opaque black gap by weight p gives p in each colour channel and
// alpha 1.
AColor grey(float p) { return AColor(p, p, p, 1); }

TEST(TexClothLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexCloth", "Cloth Texture plugin for Tesk", 200505130);
  expectParamdumpListing(
      "TexCloth", mapped({"gap_color: acolor texture", "u_color: acolor texture", "v_color: acolor texture",
                          "u_width: float texture", "v_width: float texture", "u_wave: float texture",
                          "v_wave: float texture", "randomness: float texture", "width_spread: float texture",
                          "bright_spread: float texture"}));
}

TEST(TexClothTest, TheWeave) {
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
  };
  const float p045 = std::sin(0.12f * pi);  // (0.45 - 0.375) / 0.625 = 0.12 of the arch
  const Params colours = {{"gap_color", AC(0.1f, 0.1f, 0.1f, 1)}, {"v_color", AC(0.2f, 0.4f, 0.8f, 1)}};
  // With the default width 0.75 a band is 0.375 wide, so a u thread's axis is at 0.1875. It is
  // visible from v = 0.375 to 1, a length of 0.625 with its middle at 0.6875, where the arch
  // peaks. For the v thread, fu = 0.25 gives 0.25 + 0.5 - 0.375 = 0.375 along the arch. The v_wave
  // case starts at 0.595112 because 0.1 * sin(2 pi * 0.1875) = 0.092388 brings it to 0.6875.
  // Spreads of 1e-5 sit on the threshold, which must be exceeded to count.
  const Case cases[] = {
      {"the axis of a u thread, halfway along: white", {}, 0.1875f, 0.6875f, white},
      {"the same thread at (0.1875, 0.45): sin(0.12 pi)", {}, 0.1875f, 0.45f, grey(p045)},
      {"off its axis: the rounded cross-section", {}, 0.09375f, 0.6875f, grey(std::sqrt(0.75f))},
      {"the wrap: (-0.8125, 1.6875) is (0.1875, 0.6875)", {}, -0.8125f, 1.6875f, white},
      {"the wrap: (-0.8125, -0.55)", {}, -0.8125f, -0.55f, grey(p045)},
      {"fu = 0.5 belongs to the second half, off its u thread: the gap", {}, 0.5f, 0.45f, black},
      {"just past 0.5: the second half's u thread", {}, 0.5001f, 0.45f,
       grey(std::sqrt(1 - std::pow((0.1875f - 0.0001f) / 0.1875f, 2)) * std::sin((0.95f - 0.375f) / 0.625f * pi))},
      {"a v thread in the first half: c = fv, the arch from fu + 0.5",
       colours, 0.25f, 0.1875f,
       AColor(0.2f * std::sin(0.375f / 0.625f * pi) + 0.1f * (1 - std::sin(0.375f / 0.625f * pi)),
              0.4f * std::sin(0.375f / 0.625f * pi) + 0.1f * (1 - std::sin(0.375f / 0.625f * pi)),
              0.8f * std::sin(0.375f / 0.625f * pi) + 0.1f * (1 - std::sin(0.375f / 0.625f * pi)), 1)},
      {"v_wave moves v by v_wave sin(2 pi u)", {{"v_wave", F(0.1)}}, 0.1875f, 0.595112f,
       grey(std::sin((0.595112f + 0.1f * std::sin(6.28318f * 0.1875f) - 0.375f) / 0.625f * pi))},
      {"randomness and bright_spread of 1e-5: the noise-free weave",
       {{"randomness", F(1e-5)}, {"bright_spread", F(1e-5)}, {"width_spread", F(1e-5)}}, 0.1875f, 0.6875f, white},
      {"narrow threads leave the gap", {{"u_width", F(0.2)}, {"v_width", F(0.2)}}, 0.3f, 0.3f, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexCloth", c.params);
    rig.begin();
    expectColor(rig.color(c.u, c.v), c.expected, 2e-5f);
  }
}

TEST(TexClothTest, SpreadsAboveTheThresholdMoveTheWeave) {
  StandaloneRig plain, spread;
  plain.texture("TexCloth");
  spread.texture("TexCloth", {{"bright_spread", F(0.8)}});
  plain.begin();
  spread.begin();
  // The brightness fades towards the gap colour by the noise somewhere.
  int differ = 0;
  for (int i = 0; i < 50; i++) {
    // Whole steps in u stay on the thread's axis while v moves along it and the noise varies.
    // Where the wrapped v is below 0.375, the black v thread lies on top of a black gap and fading
    // can't show, so the test asks for a difference somewhere and not at each point.
    const float u = 0.1875f + float(i), v = 0.6875f + 0.37f * float(i);
    differ += plain.color(u, v).color.r != spread.color(u, v).color.r;
    // Fading mixes white towards the black gap, so it can darken the thread but not lift it above
    // 1.
    EXPECT_LE(spread.color(u, v).color.r, 1.0f);
  }
  EXPECT_GT(differ, 0);
}

TEST(TexClothTest, Bounds) {
  StandaloneRig rig;
  // Green is 2 to show that the high bound is not clamped to 1. The low bound comes from the black
  // fallbacks of the gap and the v thread.
  rig.texture("TexCloth", {{"u_color", AC(0.5f, 2, 0.25f, 1)}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(0.5f, 2, 0.25f, 1));
}

}  // namespace
