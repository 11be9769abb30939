// TexSnow through the built library: its descriptors and paramdump's
// listing, then the snow's cases by the shading normal: straight up, at
// the threshold, thicker than 1, a decay below 0, placement and mapping
// that change nothing, the bounds and bump, and a threshold that is not a
// number.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>

using namespace textest;

namespace {

// The fallback surface colour, the same as snowOver(0), so the cases that lay no snow compare with
// it.
const AColor surface(0.5f, 0, 0, 1);

// The snow weight a over the fallbacks.
AColor snowOver(float a) { return AColor(a + 0.5f * (1 - a), a, a, 1); }

// The two extra lines belong to the flags hasUse3dMapping and hasWrap in TexSnow::mappedFlags, and
// they stand between the common and the mapped lines.
TEST(TexSnowLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexSnow", "Snow texture plugin for Tesk", 200801120);
  std::vector<std::string> lines = commonLines;
  lines.push_back("use_3d_mapping: bool = true");
  lines.push_back("wrap: bool = true");
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  for (const char* own : {"snow_tex: acolor texture", "surface_tex: acolor texture", "threshold: float texture",
                          "depth_decay: float texture", "thickness: float texture"})
    lines.push_back(own);
  expectParamdumpListing("TexSnow", lines);
}

TEST(TexSnowTest, SnowByTheNormal) {
  struct Case {
    const char* label;
    Params params;
    Vector normal;
    AColor expected;
  };
  // With y = 1, threshold 0.5 and decay 5, d is 2.5 and 2 d sqrt(d) is 7.906, so the weight is 1 -
  // 1 / 8.906.
  const float up = 1 - 1 / (5 * std::sqrt(2.5f) + 1);  // 0.8877
  const float tilted = 0.7071068f;
  // Here d = 0.2071 * 5 = 1.0355, which gives a weight of about 0.678.
  const float d = (tilted - 0.5f) * 5, slope = 1 - 1 / (2 * d * std::sqrt(d) + 1);
  // The weight is not held at 1: thickness 2 makes it 1.775, so the expected red is 0.5 + 0.5 *
  // 1.775 = 1.388. The textured case has threshold 0, so d = 5 and the surface keeps 1 / 23.36 of
  // its share, in alpha as in the colours.
  const Case cases[] = {
      {"normal (0, 1, 0): 0.8877 white over 0.1123 dark red", {}, Vector(0, 1, 0), snowOver(up)},
      {"45 degrees up", {}, Vector(0, tilted, tilted), snowOver(slope)},
      {"y exactly at the threshold: the surface", {}, Vector(0, 0.5f, 0.8660254f), surface},
      {"facing down: the surface", {}, Vector(0, -1, 0), surface},
      {"thickness 2 pushes the weight past 1", {{"thickness", F(2)}}, Vector(0, 1, 0), snowOver(2 * up)},
      {"a decay below 0: no snow", {{"depth_decay", F(-5)}}, Vector(0, 1, 0), surface},
      {"a texture's colours",
       {{"snow_tex", AC(0.9f, 0.9f, 1, 1)}, {"surface_tex", AC(0.2f, 0.3f, 0.1f, 0.5f)}, {"threshold", F(0)}},
       Vector(0, 1, 0),
       AColor(0.9f * (1 - 1 / (10 * std::sqrt(5.0f) + 1)) + 0.2f / (10 * std::sqrt(5.0f) + 1),
              0.9f * (1 - 1 / (10 * std::sqrt(5.0f) + 1)) + 0.3f / (10 * std::sqrt(5.0f) + 1),
              1 - 1 / (10 * std::sqrt(5.0f) + 1) + 0.1f / (10 * std::sqrt(5.0f) + 1),
              1 - 0.5f / (10 * std::sqrt(5.0f) + 1))},
      {"placement changes nothing",
       {{"placement_type", I(2)}, {"w", F(0.01)}, {"h", F(0.01)}}, Vector(0, 1, 0), snowOver(up)},
      {"2D mapping without its generator changes nothing", {{"use_3d_mapping", B(false)}}, Vector(0, 1, 0),
       snowOver(up)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexSnow", c.params);
    rig.begin();
    expectColor(rig.self->color()->getTexColor(rig.at(7.3f, -2.1f, 0, 0, c.normal)), c.expected, 1e-5f);
    EXPECT_EQ(rig.self->color()->getTexBump(rig.at(7.3f, -2.1f, 0, 0, c.normal)), Vector(0, 0, 0));
  }
}

TEST(TexSnowTest, BoundsAndAThresholdThatIsNotANumber) {
  StandaloneRig rig;
  rig.texture("TexSnow", {{"threshold", F(std::numeric_limits<float>::quiet_NaN())}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  // Each channel runs between the surface's fallback and the white snow's, so only red starts
  // above 0.
  expectColor(lo, AColor(0.5f, 0, 0, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
  // The same value as straight up with the default threshold, which shows that 0.5 took the place
  // of the NaN.
  expectColor(rig.self->color()->getTexColor(rig.at(0, 0, 0, 0, Vector(0, 1, 0))),
              snowOver(1 - 1 / (5 * std::sqrt(2.5f) + 1)), 1e-5f);
  // One warning though the bounds and a look-up both ran: it is tied to the frame. The ASSERT
  // stops the test before an empty list is indexed.
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexSnow \"probe\": threshold is not a finite number; 0.5 is used\n");
}

}  // namespace
