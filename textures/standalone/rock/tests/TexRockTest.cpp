// TexRock through the built library: its descriptors and paramdump's
// listing; the threshold each mix ratio sets, read back through a wide
// band against the framework's noise; a diffusion of 0 that leaves two
// colours; the grain as a scale; the bounds over a sweep; a diffusion that
// is not a number.
#include "textures/framework/PerlinNoise.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>

using namespace textest;

namespace {

const AColor color1(0.235f, 0, 0, 1), color2(1, 1, 1, 1);

TEST(TexRockLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexRock", "Rock texture plugin for Tesk", 200712200);
  expectParamdumpListing(
      "TexRock", mapped3dListing({"color1_tex: acolor texture", "color2_tex: acolor texture",
                                  "grain_size: float = 0.01", "diffusion: float = 1", "mix_ratio: float = 0.5"}));
}

// Over white (colour 1) and black (colour 2) with a band of 4 the grey is
// (M - t) / 4 + 0.5, M the noise in 0..1: t = M - 4 (grey - 0.5).
TEST(TexRockTest, ThresholdOfEachMixRatio) {
  const TUtils::PerlinNoise perlin;
  const TUtils::NoiseParams unit(1);
  const float u = 0.0137f,
              v = 0.0071f;  // the grain (2 x 0.01) reads (0.685, 0.355, 0)
  const double M = (perlin.noise(unit, u / 0.02f, v / 0.02f, 0) + 1) * 0.5;
  struct Case {
    float ratio, t;
  };
  const Case cases[] = {{0, 0},        {0.15f, 0.22f},  {0.3f, 0.44f}, {0.31f, 0.341f},
                        {0.5f, 0.55f}, {0.69f, 0.721f}, {0.7f, 0.64f}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    StandaloneRig rig;
    rig.texture("TexRock", {{"mix_ratio", F(c.ratio)},
                            {"diffusion", F(4)},
                            {"color1_tex", AC(1, 1, 1, 1)},
                            {"color2_tex", AC(0, 0, 0, 1)}});
    rig.begin();
    EXPECT_NEAR(M - 4 * (rig.color(u, v).color.r - 0.5), c.t, 1e-5);
  }
}

TEST(TexRockTest, DiffusionZeroLeavesTwoColours) {
  StandaloneRig rig;
  rig.texture("TexRock", {{"diffusion", F(0)}});
  rig.begin();
  int ones = 0, twos = 0;
  for (int i = 0; i < 2000; i++) {
    const AColor c = rig.color(0.0031f * float(i), 0.0017f * float(i));
    const bool one = c.color.r == color1.color.r && c.color.g == 0, two = c.color.r == 1 && c.color.g == 1;
    ASSERT_TRUE(one || two) << i;
    ones += one, twos += two;
  }
  EXPECT_GT(ones, 100);
  EXPECT_GT(twos, 100);
}

TEST(TexRockTest, GrainScalesThePattern) {
  StandaloneRig a, b;
  a.texture("TexRock", {{"grain_size", F(0.04f)}});
  b.texture("TexRock", {});
  a.begin();
  b.begin();
  for (int i = 0; i < 100; i++) {
    SCOPED_TRACE(i);
    expectColor(a.color(0.013f * float(i), 0.029f * float(i)), b.color(0.00325f * float(i), 0.00725f * float(i)),
                1e-4f);
  }
}

TEST(TexRockTest, BoundsContainASweep) {
  StandaloneRig rig;
  rig.texture("TexRock", {{"color2_tex", AC(0.1f, 0.7f, 0.3f, 0.5f)}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  expectColor(lo, AColor(0.1f, 0, 0, 0.5f));
  expectColor(hi, AColor(0.235f, 0.7f, 0.3f, 1));
  expectSweepWithinBounds(rig, 10000, 1, 3);
}

TEST(TexRockTest, ADiffusionThatIsNotANumber) {
  StandaloneRig rig, plain;
  rig.texture("TexRock", {{"diffusion", F(std::numeric_limits<float>::quiet_NaN())}});
  plain.texture("TexRock", {});
  rig.begin();
  plain.begin();
  expectColor(rig.color(0.0137f, 0.0071f), plain.color(0.0137f, 0.0071f));
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexRock \"probe\": diffusion is not a finite number; 1 is used\n");
}

}  // namespace
