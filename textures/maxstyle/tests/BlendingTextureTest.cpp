// The two-colour blend bases through TestBlendingTexture (a blend at the
// uvw point: `blend_amount` + `blend_slope` . uvw) and TestBlendingTexture3d
// (a blend from the context, clamped or not), with colours that count their
// evaluations (TestCommonTexture of tesk_TestTextures): which colour is
// evaluated at the ends, the mix between, the fall-backs, the bounds, and
// the bump with the blend's gradient.
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

using namespace textest;

namespace {

// The two means are 0.4 and 0.7, a step in intensity of 0.3 that the bump tests below count on.
// The three channels and the alpha differ between the colours, so taking the wrong one shows in
// each component.
const Color c1Raw(0.2f, 0.4f, 0.6f), c2Raw(0.9f, 0.7f, 0.5f);
const float a1Raw = 0.25f, a2Raw = 0.75f;

// A test makes a fresh rig for each case, because the colours count their evaluations and the
// expected counts are those of a single sample.
struct BlendRig : GenRig {
  // A blend of `type` with the two counting colours (or none).
  TextureInterface* blend(const char* type, Params params, bool colours = true) {
    if (colours) {
      // The raw bumps of the two colours are perpendicular unit vectors, so x and y of a mixed
      // bump read directly as the weights of color1 and color2.
      c1 = &TextureRig::make("TestCommonTexture", {{"raw_color", C(c1Raw.r, c1Raw.g, c1Raw.b)},
                                                    {"raw_alpha", F(a1Raw)}, {"raw_bump", V(1, 0, 0)}});
      c2 = &TextureRig::make("TestCommonTexture", {{"raw_color", C(c2Raw.r, c2Raw.g, c2Raw.b)},
                                                    {"raw_alpha", F(a2Raw)}, {"raw_bump", V(0, 1, 0)}});
      // `params` is this method's own copy, so the caller's list stays as it was. The colours must
      // exist before the blend is made, since their plug-in pointers go into its parameters.
      params.push_back({"color1", P(c1->plugin)});
      params.push_back({"color2", P(c2->plugin)});
    }
    Texture& t = TextureRig::make(testMapped(), type, params);
    self = &t;
    return t.plugin ? t.color() : nullptr;
  }
  // Reads the count in the rig's current context instead of moving on with next(), so call it
  // after the blend's sample. With `colours` false c1 and c2 stay null and there is nothing to
  // ask.
  float evaluations(Texture* t) { return t->output<TextureFloatInterface>("evaluations")->getTexFloat(rc); }
  Texture *c1 = nullptr, *c2 = nullptr, *self = nullptr;
};

// The amount is deliberately not clamped, so the same helper gives the extrapolated colours: for
// -0.3 red is 0.2 * 1.3 - 0.9 * 0.3 = -0.01 and alpha is 0.25 * 1.3 - 0.75 * 0.3 = 0.1.
AColor mixOf(float a) {
  return AColor(c1Raw * (1 - a) + c2Raw * a, a1Raw * (1 - a) + a2Raw * a);
}

// An amount within about 1e-6 of an end counts as that end, and the other colour must then not be
// evaluated. At 0.25 both are: red is 0.2 * 0.75 + 0.9 * 0.25 = 0.375.
TEST(BlendingTextureTest, AmountSelectsOrMixesTheColours) {
  struct Case {
    const char* label;
    float amount;
    int c1Evaluations, c2Evaluations;
    AColor expected;
  } cases[] = {
      {"5e-7: color1 alone", 5e-7f, 1, 0, AColor(c1Raw, a1Raw)},
      {"0: color1 alone", 0, 1, 0, AColor(c1Raw, a1Raw)},
      {"0.9999995: color2 alone", 0.9999995f, 0, 1, AColor(c2Raw, a2Raw)},
      {"1.2 (unclamped): color2 alone", 1.2f, 0, 1, AColor(c2Raw, a2Raw)},
      {"0.25: the mix", 0.25f, 1, 1, mixOf(0.25f)},
      {"-0.5: color1 alone", -0.5f, 1, 0, AColor(c1Raw, a1Raw)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlendRig rig;
    TextureInterface* tex = rig.blend("TestBlendingTexture", {{"blend_amount", F(c.amount)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    expectColor(tex->getTexColor(rig.next()), c.expected);
    EXPECT_EQ(rig.evaluations(rig.c1), c.c1Evaluations);
    EXPECT_EQ(rig.evaluations(rig.c2), c.c2Evaluations);
  }
}

TEST(BlendingTextureTest, UnboundColoursAreBlackAndWhite) {
  struct Case {
    const char* label;
    float amount;
    AColor expected;
  } cases[] = {{"0.5", 0.5f, AColor(0.5f, 0.5f, 0.5f, 1)}, {"0", 0, AColor(0, 0, 0, 1)}, {"1", 1, AColor(1, 1, 1, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlendRig rig;
    // Passing false leaves color1 and color2 out of the parameters, so the class's own fall-backs
    // are mixed: 0.5 gives 0 * 0.5 + 1 * 0.5 per channel, and alpha stays 1 because both ends have
    // it.
    TextureInterface* tex = rig.blend("TestBlendingTexture", {{"blend_amount", F(c.amount)}}, false);
    ASSERT_NE(tex, nullptr);
    rig.begin();
    expectColor(tex->getTexColor(rig.next()), c.expected);
    AColor lo, hi;
    tex->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 1));
    expectColor(hi, AColor(1, 1, 1, 1));
  }
}

// The blend's range is the colours' ranges joined, whatever the amount.
TEST(BlendingTextureTest, BoundsJoinTheColoursBounds) {
  BlendRig rig;
  // With amount 0 a sample would take color1 alone, so a range that followed the amount would miss
  // color2's ends.
  TextureInterface* tex = rig.blend("TestBlendingTexture", {{"blend_amount", F(0)}});
  ASSERT_NE(tex, nullptr);
  // Each colour supplies some of the ends: the joined minimum takes red and alpha from color1,
  // green and blue from color2; the maximum takes green and alpha from color1, red and blue from
  // color2.
  rig.c1->set("raw_min", AC(0.1f, 0.5f, 0.2f, 0.3f));
  rig.c1->set("raw_max", AC(0.4f, 0.9f, 0.6f, 0.8f));
  rig.c2->set("raw_min", AC(0.3f, 0.2f, 0.0f, 0.5f));
  rig.c2->set("raw_max", AC(0.5f, 0.7f, 0.9f, 0.6f));
  rig.begin();
  AColor lo, hi;
  tex->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0.1f, 0.2f, 0.0f, 0.3f));
  expectColor(hi, AColor(0.5f, 0.9f, 0.9f, 0.8f));
}

// Clamping turns -0.3 into 0 and so saves the evaluation of color2. Unclamped, both colours are
// needed: at 1.4 red is 0.2 * -0.4 + 0.9 * 1.4 = 1.18. The small tolerance around the ends holds
// without the clamp too, as -5e-7 shows.
TEST(BlendingTextureTest, ThreeDimensionalBlendClampsUnlessTold) {
  struct Case {
    const char* label;
    float amount;
    bool clamp;
    int c1Evaluations, c2Evaluations;
    AColor expected;
  } cases[] = {
      {"-0.3 clamped: color1", -0.3f, true, 1, 0, AColor(c1Raw, a1Raw)},
      {"-0.3 unclamped: extrapolated", -0.3f, false, 1, 1, mixOf(-0.3f)},
      {"1.4 clamped: color2", 1.4f, true, 0, 1, AColor(c2Raw, a2Raw)},
      {"1.4 unclamped: extrapolated", 1.4f, false, 1, 1, mixOf(1.4f)},
      {"0.5: the mix", 0.5f, true, 1, 1, mixOf(0.5f)},
      {"-5e-7 unclamped: color1", -5e-7f, false, 1, 0, AColor(c1Raw, a1Raw)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlendRig rig;
    TextureInterface* tex = rig.blend("TestBlendingTexture3d", {{"blend_amount", F(c.amount)}, {"clamp", B(c.clamp)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    expectColor(tex->getTexColor(rig.next()), c.expected, 1e-6f);
    EXPECT_EQ(rig.evaluations(rig.c1), c.c1Evaluations);
    EXPECT_EQ(rig.evaluations(rig.c2), c.c2Evaluations);
  }
}

// The bump: the colours' bumps (1, 0, 0) and (0, 1, 0) interpolated by the
// amount, plus the blend's gradient times the step in intensity from color1
// to color2. The gradient comes from differences one footprint apart: a
// zero footprint leaves the points where they are (no gradient).
TEST(BlendingTextureTest, BumpWithTheBlendsGradient) {
  const float i1 = (c1Raw.r + c1Raw.g + c1Raw.b) / 3, i2 = (c2Raw.r + c2Raw.g + c2Raw.b) / 3;
  struct Case {
    const char* label;
    bool footprint, equalIntensities;
    Vector expected;
  } cases[] = {
      {"zero footprint: no gradient", false, false, Vector(0.75f, 0.25f, 0)},
      {"footprint: slope (2, 0, 0)", true, false, Vector(0.75f + 2 * (i2 - i1), 0.25f, 0)},
      {"equal intensities: the colours' bumps", true, true, Vector(0.75f, 0.25f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlendRig rig;
    UVWGenInterface* gen = rig.GenRig::make();
    ASSERT_NE(gen, nullptr);
    PluginBase* genPlugin = rig.last->plugin;
    // The amount at the point is -0.75 + 2 * 0.5 = 0.25, which weights the colours' bumps 0.75 and
    // 0.25. Changing the slope or the point below means changing the constant as well.
    TextureInterface* tex = rig.blend("TestBlendingTexture", {{"use_3d_mapping", B(false)}, {"uvwgen", P(genPlugin)},
                                                              {"blend_amount", F(0.25f - 2 * 0.5f)},
                                                              {"blend_slope", V(2, 0, 0)}});
    ASSERT_NE(tex, nullptr);
    // The channels of color1 in another order, (0.6, 0.2, 0.4), keep its mean of 0.4. The colours
    // still differ but the step in intensity is 0, so the gradient adds nothing.
    if (c.equalIntensities) rig.c2->set("raw_color", C(c1Raw.b, c1Raw.r, c1Raw.g));
    rig.begin();
    TeskContext& rc = rig.next();
    rc.currentPoint = rc.referencePoint = TracePoint(0.5, 0.5, 0);
    if (c.footprint) {
      // The size of the footprint cancels out: over 0.01 the blend changes by 0.02, a gradient of
      // 2. The x of the bump becomes 0.75 + 2 * 0.3 = 1.35.
      rc.rayresult.dPdx = Vector(0.01f, 0, 0);
      rc.rayresult.dPdy = Vector(0, 0.01f, 0);
    }
    expectVector(tex->getTexBump(rc), c.expected, 1e-5f);
    rc.rayresult = TeskHitResult();
  }
}

// Here the gradient is a parameter, so no footprint is set up. It points along z, where neither
// colour has a bump, and its share stands alone: 3 * 0.3 = 0.9.
TEST(BlendingTextureTest, ThreeDimensionalBump) {
  const float i1 = (c1Raw.r + c1Raw.g + c1Raw.b) / 3, i2 = (c2Raw.r + c2Raw.g + c2Raw.b) / 3;
  struct Case {
    const char* label;
    Vector gradient, expected;
  } cases[] = {
      {"no gradient", Vector(0, 0, 0), Vector(0.5f, 0.5f, 0)},
      {"gradient (0, 0, 3)", Vector(0, 0, 3), Vector(0.5f, 0.5f, 3 * (i2 - i1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlendRig rig;
    TextureInterface* tex = rig.blend("TestBlendingTexture3d", {{"blend_amount", F(0.5f)},
                                                                {"blend_gradient", V(c.gradient.x, c.gradient.y, c.gradient.z)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    expectVector(tex->getTexBump(rig.next()), c.expected, 1e-6f);
  }
}

}  // namespace
