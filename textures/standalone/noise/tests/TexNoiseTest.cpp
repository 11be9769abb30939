// TexNoise through the built library: its descriptors and paramdump's
// listing; the noise's cases as relations between look-ups (types that
// agree, w that 2D noise ignores, time as a mix of two shifted points, the
// implode, scale and origin moves) and against the framework's Perlin
// tables; the colour inputs' alpha and multiplier; time samples under
// motion blur; the bounds over a sweep; TESK_OLD_NOISE through texprobe.
#include "platform/testing/TexProbeTable.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>

using namespace textest;

namespace {

// Gradient noise is 0 at integer lattice points, so no coordinate here is a whole number.
const Vector p0(0.37f, 1.61f, 0.83f);

// The framework's noise at p (frequency 1), from tables of its own.
double perlinAt(const Vector& p) {
  // Built once and shared by all calls, as the expected values need the same tables each time.
  static const TUtils::PerlinNoise perlin;
  static const TUtils::NoiseParams unit(1);
  return perlin.noise(unit, p.x, p.y, p.z);
}

// The grey of TexNoise with `params` at the uvw point p.
float grey(Params params, const Vector& p) {
  // A fresh rig for every look-up, so that no parameter or frame state carries over between the
  // two sides of a comparison.
  StandaloneRig rig;
  rig.texture("TexNoise", std::move(params));
  rig.begin();
  TeskContext& c = rig.at(p.x, p.y);
  // rig.at takes only two coordinates; the third reaches the 3D mapping through these points, set
  // alike so that it does not matter which one is read.
  c.currentPoint = c.referencePoint = c.rayresult.hitPoint = TracePoint(p.x, p.y, p.z);
  // With the default colours black and white, each channel equals the blend weight, so red alone
  // is enough.
  return rig.self->color()->getTexColor(c).color.r;
}

TEST(TexNoiseLibrary, DescribesItsOneClass) {
  // The class number must match the one in the plugin's descriptor.
  expectOneClassLibrary("TexNoise", "Noise Texture plugin for Tesk", 200501110);
  // Compares names, types, defaults and help texts in declaration order, so an edit in
  // declareParams must be repeated here.
  expectParamdumpListing("TexNoise", mapped3dListing({
                                         "persistence: float = 1, amplitude(i+1) = amplitude(i) / persistence",
                                         "amplitude_ratio: float = 1, amplitude(i+1) = amplitude(i) * "
                                         "amplitude_ratio",
                                         "frequency_ratio: float = 2, frequency(i+1) = frequency(i) * "
                                         "frequency_ratio",
                                         "frequency1: float = 1, The starting frequency",
                                         "amplitude1: float = 1, The starting amplitude",
                                         "octaves: integer = 3",
                                         "noiseType: integer = 0, 0: just noise(), 1: Perlin noise, 2: "
                                         "inflected Perlin noise, 3: marble (with "
                                         "Perlin)",
                                         "frequency_mult: float = 1",
                                         "amplitude_mult: float = 1",
                                         "inflection: integer = 0, 1: inflected, 0: not inflected",
                                         "color1: color = Color(0, 0, 0)",
                                         "color2: color = Color(1, 1, 1)",
                                         "color1_tex: acolor texture",
                                         "color2_tex: acolor texture",
                                         "color1_tex_mult: float = 1",
                                         "color2_tex_mult: float = 1",
                                         "clamp: bool = true",
                                         "dimensions: integer = 3, Two or Three dimensional noise",
                                         "time: float = 0, The time of the noise, this will act as a third or "
                                         "fourth dimension to the noise "
                                         "generating function",
                                         "threshold: float texture = 0, Value added to the noise function, "
                                         "noise function values above 1.0 are "
                                         "clamped.",
                                         "scale: acolor texture, Scale for the noise UVW coordinates.",
                                         "origin: acolor texture, Translation for the noise UVW coordinates.",
                                         "implode: float texture = 0, Amount of implode performed on the UVW "
                                         "coordinates.",
                                         "implode_center: acolor texture, The center of the implode effect",
                                     }));
}

// Look-ups that must agree: the left parameters at the left point against
// the right ones at the right point.
TEST(TexNoiseTest, LookUpsThatAgree) {
  // Both sides run through the plugin, so a case shows that two settings are equivalent, not what
  // value they give. Fixed values are left to the test after this one.
  struct Case {
    const char* label;
    Params a;
    Vector pa;
    Params b;
    Vector pb;
  };
  // At time 1 the whole part is 1 and the fraction 0, so only the look-up shifted by one step
  // counts.
  const Vector shifted(p0.x + 9, p0.y + 17, p0.z + 51);
  // p0 lies about 1.85 from the origin; implode 1 raises that length to the power 0, which leaves
  // length 1.
  const float len = std::sqrt(p0.x * p0.x + p0.y * p0.y + p0.z * p0.z);
  const Vector unit(p0.x / len, p0.y / len, p0.z / len);
  const Case cases[] = {
      {"noiseType 3 draws as 1", {{"noiseType", I(3)}}, p0, {{"noiseType", I(1)}}, p0},
      {"noiseType 3 draws as 1, inflected",
       {{"noiseType", I(3)}, {"inflection", I(1)}},
       p0,
       {{"noiseType", I(1)}, {"inflection", I(1)}},
       p0},
      {"dimensions 2 ignores w", {{"dimensions", I(2)}}, p0, {{"dimensions", I(2)}}, Vector(p0.x, p0.y, 7.5f)},
      {"an integer time: the point shifted by (9, 17, 51) per unit", {{"time", F(1)}}, p0, {}, shifted},
      {"implode 1 about the origin: the point on the unit sphere", {{"implode", F(1)}}, p0, {}, unit},
      {"a point at the implode centre stays there",
       {{"implode", F(1)}, {"implode_center", AC(p0.x, p0.y, p0.z, 1)}},
       p0,
       {},
       p0},
      {"a scale of 0 divides by 1e-6", {{"scale", AC(0, 2, 1, 1)}}, p0, {}, Vector(p0.x / 1e-6f, p0.y / 2, p0.z)},
      {"origin adds", {{"origin", AC(0.5f, -0.25f, 2, 1)}}, p0, {}, Vector(p0.x + 0.5f, p0.y - 0.25f, p0.z + 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(grey(c.a, c.pa), grey(c.b, c.pb), 1e-5f);
  }
}

TEST(TexNoiseTest, ValuesOverTheSharedNoise) {
  // The expected values below are written in terms of this raw noise and follow the current
  // mapping, so they do not hold in a process started with TESK_OLD_NOISE=1.
  const double n = perlinAt(p0);
  // With noise near 0, most cases would come out at about 0.5 and could not tell one formula from
  // another.
  ASSERT_GT(std::fabs(n), 0.02) << "a point where the noise is clearly not 0";
  const Vector shifted(p0.x + 9, p0.y + 17, p0.z + 51);
  // The noise one whole time unit later, the second end of the time 0.5 mix.
  const double n1 = perlinAt(shifted);
  // The first point along a line where 10 n > 1.
  Vector hot(0.05f, 0.25f, 0.5f);
  while (perlinAt(hot) < 0.15 && hot.x < 50) hot.x += 0.05f;
  const double nh = perlinAt(hot);
  // Fails if the walk reached x = 50 without finding a point. Above 0.15 the amplified noise is
  // over 1.5, so the clamp is certain to act.
  ASSERT_GT(nh, 0.15);
  struct Case {
    const char* label;
    Params params;
    Vector p;
    double expected;
  };
  // One octave of type 1 divides n by a total of 0.5, giving 2n and then (2n + 1) / 2. That case
  // leaves out the clamp, so a new p0 needs n at or below 0.5. Type 4 sums nothing: its noise of 0
  // becomes 0.5 through the offset, or stays 0 when inflection skips the offset.
  const Case cases[] = {
      {"noiseType 0: (n + 1) / 2", {}, p0, (n + 1) / 2},
      {"inflection 1 skips the offset", {{"inflection", I(1)}}, p0, std::min(n, 1.0)},
      {"frequency1 2 reads at 2p", {{"frequency1", F(2)}}, p0, (perlinAt(p0 * 2) + 1) / 2},
      {"time 0.5 mixes t0 = 0 and t1 = 1 equally", {{"time", F(0.5)}}, p0, ((n + n1) / 2 + 1) / 2},
      {"noiseType 4: an even mix", {{"noiseType", I(4)}}, p0, 0.5},
      {"noiseType 4, inflection 1: colour 1", {{"noiseType", I(4)}, {"inflection", I(1)}}, p0, 0},
      {"octaves 0: no noise, an even mix", {{"noiseType", I(1)}, {"octaves", I(0)}}, p0, 0.5},
      {"one octave of type 1 weighs 0.5", {{"noiseType", I(1)}, {"octaves", I(1)}}, p0, (2 * n + 1) / 2},
      {"clamp: 10 n above 1 is 1", {{"amplitude1", F(10)}}, hot, 1},
      {"no clamp: 10 n passes", {{"amplitude1", F(10)}, {"clamp", B(false)}}, hot, (10 * nh + 1) / 2},
      {"threshold adds, limited to 1", {{"threshold", F(0.2)}}, p0, std::min(1.0, (n + 1) / 2 + 0.2)},
      {"threshold 1: colour 2", {{"threshold", F(1)}}, p0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(grey(c.params, c.p), c.expected, 2e-6);
  }
}

// Colour 1 alone (noiseType 4, inflection 1: N = 0) over colour (1, 1, 1).
TEST(TexNoiseTest, ColourInputs) {
  // The expected colours follow texture * mult + base * (1 - alpha * mult), with alpha limited to
  // 0..1. For alpha 0.5 and multiplier 0.5, red is 0.2 * 0.5 + 1 * 0.75 = 0.85.
  struct Case {
    const char* label;
    float alpha, mult;
    AColor expected;
  };
  const Case cases[] = {
      {"alpha 2 counts as 1", 2, 1, AColor(0.2f, 0.4f, 0.6f, 1)},
      {"alpha -1 counts as 0", -1, 1, AColor(1.2f, 1.4f, 1.6f, 1)},
      {"alpha 0.5, multiplier 0.5", 0.5f, 0.5f, AColor(0.1f + 0.75f, 0.2f + 0.75f, 0.3f + 0.75f, 1)},
      {"multiplier below 1e-12: colour 1 alone", 1, 1e-13f, AColor(1, 1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    TextureRig::Texture& sub =
        rig.make("TestCommonTexture", {{"raw_color", C(0.2f, 0.4f, 0.6f)}, {"raw_alpha", F(c.alpha)}});
    // These two settings hold the weight at 0, so colour 2 cannot reach the result.
    rig.texture("TexNoise", {{"noiseType", I(4)},
                             {"inflection", I(1)},
                             {"color1", C(1, 1, 1)},
                             {"color1_tex", P(sub.plugin)},
                             {"color1_tex_mult", F(c.mult)}});
    rig.begin();
    expectColor(rig.color(0.3f, 0.7f), c.expected, 1e-6f);
    // Read after the single colour look-up: the sub-texture must be evaluated exactly once, and
    // not at all when the multiplier is too small to matter.
    const float evaluated = sub.output<TextureFloatInterface>("evaluations")->getTexFloat(rig.rc);
    EXPECT_EQ(evaluated, c.mult < 1e-12f ? 0.0f : 1.0f);
  }
}

// Under motion blur `time` is sampled over the interval: the ray's time
// reads between two samples.
TEST(TexNoiseTest, TimeSamplesUnderMotionBlur) {
  struct Case {
    const char* label;
    double rayTime;
    float time;
  };
  // The keys run from 0 to 2, so three samples hold 0, 1 and 2. At ray time 0.6 the position is
  // 1.2, between the second and third samples, giving 0.8 * 1 + 0.2 * 2 = 1.2.
  const Case cases[] = {
      {"start", 0, 0},
      {"a quarter: 0.5", 0.25, 0.5f},
      {"0.6: 1.2", 0.6, 1.2f},
      {"end", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    // Both settings have to be in place before rig.begin(), where the samples are taken.
    rig.renderer.getSequenceData().motionBlur.on = 1;
    rig.renderer.getSequenceData().motionBlur.geomSamples = 3;
    rig.texture("TexNoise").setKeys("time", {{0, F(0)}, {1, F(2)}});
    rig.begin();
    TeskContext& rc = rig.at(p0.x, p0.y);
    rc.rayTime = c.rayTime;
    const float got = rig.self->color()->getTexColor(rc).color.r;
    // The reference has no motion blur and a constant time. Its w is 0 because rig.at was given
    // only u and v here.
    EXPECT_NEAR(got, grey({{"time", F(c.time)}}, Vector(p0.x, p0.y, 0)), 1e-5f);
  }
  // Without motion blur the frame's value holds at every ray time.
  StandaloneRig rig;
  rig.texture("TexNoise", {{"time", F(0.5)}});
  rig.begin();
  TeskContext& rc = rig.at(p0.x, p0.y);
  // The end of the interval must give the same result as its start, since no samples exist.
  rc.rayTime = 1;
  EXPECT_NEAR(rig.self->color()->getTexColor(rc).color.r, grey({{"time", F(0.5)}}, Vector(p0.x, p0.y, 0)), 1e-6f);
}

// The bounds contain a sweep of 10^4 points, over textured colours.
TEST(TexNoiseTest, BoundsContainASweep) {
  StandaloneRig rig;
  // The texture reports bounds of 0..1 but draws one constant colour, so the test relies on the
  // reported range being used. Blended with white at 0.7, colour 2 ranges over 0.3..1 and its
  // drawn red is 0.9 * 0.7 + 0.3 = 0.93.
  TextureRig::Texture& sub =
      rig.make("TestCommonTexture",
               {{"raw_color", C(0.9f, 0.1f, 0.5f)}, {"raw_min", AC(0, 0, 0, 0)}, {"raw_max", AC(1, 1, 1, 1)}});
  // Type 2 folds the sum to 0 or above, so with the offset and the clamp the weights swept lie in
  // 0.5..1.
  rig.texture("TexNoise", {{"noiseType", I(2)},
                           {"octaves", I(4)},
                           {"color1", C(0.2f, 0.3f, 0.4f)},
                           {"color2_tex", P(sub.plugin)},
                           {"color2_tex_mult", F(0.7f)}});
  rig.begin();
  expectSweepWithinBounds(rig, 10000, 20, 7);
}

TEST(TexNoiseTest, ANumberThatIsNotFinite) {
  StandaloneRig rig;
  // noiseType 1 is needed because plain noise returns before the octave loop that divides by
  // persistence.
  rig.texture("TexNoise", {{"noiseType", I(1)}, {"persistence", F(std::numeric_limits<float>::quiet_NaN())}});
  rig.begin();
  // The replacement is the default, so the result equals a look-up where persistence was not given
  // at all.
  EXPECT_NEAR(rig.color(p0.x, p0.y).color.r, grey({{"noiseType", I(1)}}, Vector(p0.x, p0.y, 0)), 1e-6f);
  // One bad number in one frame gives one message, however many look-ups follow.
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexNoise \"probe\": persistence is not a finite number; 1 is used\n");
}

// The mapping TESK_OLD_NOISE chooses when the library loads, in children.
TEST(TexNoiseProbe, TheVariableChoosesTheMappingAtLoad) {
  // texprobe's uvw at (0.5, 0.5, 0) is that point; at frequency 1.3 the
  // noise is read at (0.65, 0.65, 0), off the lattice.
  const std::string scene =
      "{\"type\": \"TexNoise\", \"name\": \"n\", "
      "\"params\": {\"frequency1\": 1.3}}";
  // The same tables give the expected noise in this process; only the choice of mapping has to
  // happen in a child, because it is fixed when the library loads.
  const double m = perlinAt(Vector(0.65f, 0.65f, 0));
  // The two mappings nearly mirror each other about 0.5 and meet at noise 0, so a clear distance
  // from 0 is needed to tell them apart.
  ASSERT_GT(std::fabs(m), 0.01);
  const double current = (m + 1) / 2;
  const double r = (1 - m) * 0.5;
  // For m = 0.2 the current grey is 0.6, while r is 0.4 and the old grey about 0.3999992.
  const double old = std::clamp(r <= 0.500001 ? r * 0.5 / 0.500001 : 0.5 + (r - 0.5) * 0.5 / 0.500001, 0.0, 1.0);
  struct Case {
    const char* label;
    std::string env;
    double grey;
  } cases[] = {
      {"not set", "-u TESK_OLD_NOISE", current},
      {"1", "TESK_OLD_NOISE=1", old},
      {"0", "TESK_OLD_NOISE=0", current},
      {"true", "TESK_OLD_NOISE=true", current},
      {"1 and a space", "'TESK_OLD_NOISE=1 '", current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> v = probeLines(scene, "n", "0.5 0.5 0\n", allPluginFolders(), c.env);
    // One input point yields four numbers; the first three are the colour channels and must all
    // equal the same grey.
    ASSERT_EQ(v.size(), 4u);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(v[size_t(k)], c.grey, 1e-5) << "channel " << k;
  }
}

}  // namespace
