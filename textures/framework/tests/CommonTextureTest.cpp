// The common texture outputs through the built test textures: the modifiers
// in both orders, the colour range and the bump, the sub-outputs, the result
// cache at one shading point and the shared noise interface.
#include "textures/framework/NoiseInterface.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

using namespace textest;

namespace {

// Builds small test textures in a TextureRig, evaluates them and compares what they answer with
// values worked out by hand or by brute force. In most tests the path is the same: make the
// textures with their parameters, connect them with set, call rig.begin, take a context from
// rig.next and read the outputs through it. The noise test instead calls renderBegin and renderEnd
// itself, because it checks what each call does to the renderer. Each table case that changes
// parameters gets a fresh rig, so no plugin or cached result carries over from the case before.
void expectColor(const AColor& got, const AColor& want, const char* what) {
  // A failure below is reported at a line of this helper, whichever caller it came from, so the
  // trace adds the name of the output being compared.
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.color.r, want.color.r, 1e-6);
  EXPECT_NEAR(got.color.g, want.color.g, 1e-6);
  EXPECT_NEAR(got.color.b, want.color.b, 1e-6);
  EXPECT_NEAR(got.alpha, want.alpha, 1e-6);
}

// Gives the expected alpha where the Maya order derives it from the colour. For (0.2, 0.4, 0.6) it
// is 0.06 + 0.236 + 0.066 = 0.362, far enough from the mean of 0.4 that mixing up the two formulas
// fails the test.
float luminance(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

TEST(CommonTexture, ModifiersInEitherOrder) {
  // Without the plugin library no texture can be made, so the test stops here and prints the
  // loader's own message.
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  const float lum = luminance(0.2f, 0.4f, 0.6f);
  struct Case {
    const char* label;
    Params params;
    unsigned flags;
    AColor want;
  };
  // The first two cases show why the order matters. With the offset first, 0.9 + 0.2 = 1.1 and the
  // invert clamps 1 - 1.1 to 0; with the invert first, 1 - 0.9 = 0.1 and the offset gives 0.3. The
  // compatibility 2 case skips both invert and alpha_from_intensity: red is 0.2 * 0.5 + 0.1 = 0.2,
  // blue 0.3 * 2 + 0.1 = 0.7 and alpha 0.6 * 0.5 + 0.1 = 0.4. The odd alphas 9 and 5 in the colour
  // offsets would show up at once if they leaked into the result.
  const Case cases[] = {
      {"max order: invert after the offset",
       {{"invert", B(true)}, {"color_offset", AC(0.2f, 0.2f, 0.2f, 0)}, {"raw_color", C(0.9f, 0.9f, 0.9f)}}, 0,
       AColor(0, 0, 0, 0)},
      {"maya order: invert before the offset",
       {{"compatibility_with", I(1)}, {"invert", B(true)}, {"color_offset", AC(0.2f, 0.2f, 0.2f, 0)},
        {"raw_color", C(0.9f, 0.9f, 0.9f)}},
       0, AColor(0.3f, 0.3f, 0.3f, 0)},
      {"max order, invert_alpha off",
       {{"invert", B(true)}, {"invert_alpha", B(false)}, {"raw_color", C(0.9f, 0.5f, 0.1f)}, {"raw_alpha", F(0.4)}},
       0, AColor(0.1f, 0.5f, 0.9f, 0.4f)},
      {"maya order, invert_alpha off",
       {{"compatibility_with", I(1)}, {"invert", B(true)}, {"invert_alpha", B(false)},
        {"raw_color", C(0.9f, 0.5f, 0.1f)}, {"raw_alpha", F(0.4)}},
       0, AColor(0.1f, 0.5f, 0.9f, 0.4f)},
      {"max order: alpha_from_intensity 1 is the mean",
       {{"alpha_from_intensity", I(1)}, {"raw_color", C(0.2f, 0.4f, 0.6f)}, {"raw_alpha", F(0.1)}}, 0,
       AColor(0.2f, 0.4f, 0.6f, 0.4f)},
      {"max order: alpha_from_intensity 2 is opaque",
       {{"alpha_from_intensity", I(2)}, {"raw_color", C(0.2f, 0.4f, 0.6f)}, {"raw_alpha", F(0.1)}}, 0,
       AColor(0.2f, 0.4f, 0.6f, 1)},
      {"maya order: alpha_from_intensity 2 is the luminance",
       {{"compatibility_with", I(1)}, {"alpha_from_intensity", I(2)}, {"raw_color", C(0.2f, 0.4f, 0.6f)},
        {"raw_alpha", F(0.1)}},
       0, AColor(0.2f, 0.4f, 0.6f, lum)},
      {"no uvw and no nouvw_color", {{"uvw_valid", B(false)}, {"raw_color", C(0.9f, 0.9f, 0.9f)}}, 0,
       AColor(0.5f, 0.5f, 0.5f, 1)},
      {"no uvw, max order: nouvw_color as it is",
       {{"uvw_valid", B(false)}, {"nouvw_color", AC(0.2f, 0.4f, 0.6f, 0.9f)}, {"invert", B(true)}}, 0,
       AColor(0.2f, 0.4f, 0.6f, 0.9f)},
      {"no uvw, maya order: nouvw_color with its luminance as alpha",
       {{"compatibility_with", I(1)}, {"uvw_valid", B(false)}, {"nouvw_color", AC(0.2f, 0.4f, 0.6f, 0.9f)}}, 0,
       AColor(0.2f, 0.4f, 0.6f, lum)},
      {"max order: raw alpha -1e18 is no result",
       {{"raw_alpha", F(-1e18)}, {"raw_color", C(0.9f, 0.9f, 0.9f)}, {"alpha_offset", F(0.25)}}, 0,
       AColor(0, 0, 0, 0)},
      {"maya order: raw alpha -1e18 becomes 0 before the modifiers",
       {{"compatibility_with", I(1)}, {"raw_alpha", F(-1e18)}, {"raw_color", C(0.9f, 0.8f, 0.7f)},
        {"alpha_offset", F(0.25)}},
       0, AColor(0.9f, 0.8f, 0.7f, 0.25f)},
      {"raw evaluation: the negated raw colour, no other modifier",
       {{"invert", B(true)}, {"color_mult", AC(0.5f, 0.5f, 0.5f, 1)}, {"alpha_from_intensity", I(2)},
        {"raw_color", C(0.2f, 0.4f, 0.6f)}, {"raw_alpha", F(0.7)}},
       rayFlagRawEvaluation, AColor(-0.2f, -0.4f, -0.6f, 0.7f)},
      {"compatibility 2: only the multipliers and offsets",
       {{"compatibility_with", I(2)}, {"invert", B(true)}, {"alpha_from_intensity", I(1)},
        {"color_mult", AC(0.5f, 1, 2, 0)}, {"color_offset", AC(0.1f, 0.1f, 0.1f, 9)}, {"alpha_mult", F(0.5)},
        {"alpha_offset", F(0.1)}, {"raw_color", C(0.2f, 0.4f, 0.3f)}, {"raw_alpha", F(0.6)}},
       0, AColor(0.2f, 0.5f, 0.7f, 0.4f)},
      {"max order: multipliers before offsets, their alpha unused",
       {{"color_mult", AC(0.5f, 0.5f, 0.5f, 0)}, {"color_offset", AC(0.1f, 0.2f, 0.3f, 5)}, {"alpha_mult", F(0.5)},
        {"alpha_offset", F(0.25)}, {"raw_color", C(0.5f, 0.5f, 0.5f)}, {"raw_alpha", F(1)}},
       0, AColor(0.35f, 0.45f, 0.55f, 0.75f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    auto& t = rig.make("TestCommonTexture", c.params);
    // A failed ASSERT leaves the whole test and not just this case, so the later cases do not run;
    // the trace names the one that stopped it.
    ASSERT_NE(t.plugin, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    // The flags are read during the evaluation, so they have to be in the context before
    // getTexColor. Only the raw evaluation case sets one.
    rc.rayFlags = c.flags;
    expectColor(t.color()->getTexColor(rc), c.want, "colour");
  }
}

// The raw alpha of 0.25 gives a transparency of 1 - 0.25 = 0.75 in all three channels, and the
// mean of (0.2, 0.4, 0.9) gives an intensity of 0.5. The three bump components differ in size, so
// a swapped axis or a lost sign is noticed.
TEST(CommonTexture, SubOutputsReadTheOwnersColour) {
  TextureRig rig;
  auto& t = rig.make("TestCommonTexture", {{"raw_color", C(0.2f, 0.4f, 0.9f)}, {"raw_alpha", F(0.25)},
                                     {"raw_bump", V(1, 2, 3)}});
  // Leaves raw_alpha at its default, which the last check relies on being 1: the transparency is
  // then black, while its own alpha stays 1.
  auto& opaque = rig.make("TestCommonTexture", {{"raw_color", C(0.7f, 0.7f, 0.7f)}});
  rig.begin();
  auto* transparency = t.output<TextureInterface>("out_transparency");
  auto* alpha = t.output<TextureFloatInterface>("out_alpha");
  auto* intensity = t.output<TextureFloatInterface>("out_intensity");
  ASSERT_NE(transparency, nullptr);
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(intensity, nullptr);
  // The output named "color" is the same object as the texture's main colour interface, not a
  // second wrapper around it.
  EXPECT_EQ(t.output<TextureInterface>("color"), t.color());
  // The sub-outputs differ in how they reach a plugin. out_transparency has none, while out_alpha
  // has one that answers for the float texture and for the real-time description but not for a
  // colour texture. Code that looks up the real-time part through getPlugin depends on this.
  EXPECT_EQ(transparency->getPlugin(), nullptr);
  EXPECT_NE(alpha->getPlugin(), nullptr);
  EXPECT_EQ(alpha->getPlugin()->getInterface(EXT_TEXTURE_FLOAT), alpha);
  EXPECT_NE(alpha->getPlugin()->getInterface(EXT_RTTEX), nullptr);
  EXPECT_EQ(alpha->getPlugin()->getInterface(EXT_TEXTURE), nullptr);
  TeskContext& rc = rig.next();
  expectColor(transparency->getTexColor(rc), AColor(0.75f, 0.75f, 0.75f, 1), "out_transparency");
  EXPECT_NEAR(alpha->getTexFloat(rc), 0.25f, 1e-6);
  EXPECT_NEAR(intensity->getTexFloat(rc), 0.5f, 1e-6);
  // The transparency falls as the colour's value rises, so its bump is the raw bump negated (3
  // becomes -3). The intensity passes the raw bump on, and the alpha has no bump, although the raw
  // bump's x is 1.
  const Vector tb = transparency->getTexBump(rc), ib = intensity->getTexBump(rc), ab = alpha->getTexBump(rc);
  EXPECT_EQ(tb.z, -3);
  EXPECT_EQ(ib.y, 2);
  EXPECT_EQ(ab.x, 0);
  expectColor(opaque.output<TextureInterface>("out_transparency")->getTexColor(rc), AColor(0, 0, 0, 1),
              "out_transparency of an opaque texture");
}

// The range of a modified colour, against the extremes of the modifier
// applied to every corner of the input ranges (brute force).
TEST(CommonTexture, BoundsCoverTheModifiersRanges) {
  TextureRig rig;
  // The ranges include a negative multiplier on purpose: it swaps the ends of the product, so a
  // bound built from low times low and high times high would come out wrong.
  auto& mult = rig.make("TestCommonTexture", {{"raw_min", AC(-1, 0.5f, 2, 0)}, {"raw_max", AC(2, 1, 3, 0)}});
  auto& offset = rig.make("TestCommonTexture", {{"raw_min", AC(-0.5f, 0, 0.25f, 0)}, {"raw_max", AC(0.5f, 0, 0.75f, 0)}});
  auto& amult = rig.make("TestCommonTexture", {{"raw_min", AC(0, 0, 0, -2)}, {"raw_max", AC(0, 0, 0, 0.5f)}});
  auto& t = rig.make("TestCommonTexture", {{"raw_min", AC(0.1f, 0.2f, 0.3f, 0.4f)}, {"raw_max", AC(0.5f, 0.6f, 0.7f, 0.8f)},
                                     {"invert", B(true)}, {"alpha_offset", F(0.125)}});
  // The modifiers are connected as textures so that they bring a range and not one value.
  // alpha_mult takes the out_alpha output of its texture, hence only the alpha of raw_min and
  // raw_max, -2 to 0.5, matters there.
  t.set("color_mult", TeskParamValue::ofPlugin(mult.plugin));
  t.set("color_offset", TeskParamValue::ofPlugin(offset.plugin));
  t.set("alpha_mult", TeskParamValue::ofPlugin(amult.plugin, "out_alpha"));
  rig.begin();
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  const float rawLo[4] = {0.1f, 0.2f, 0.3f, 0.4f}, rawHi[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  const float mLo[3] = {-1, 0.5f, 2}, mHi[3] = {2, 1, 3}, oLo[3] = {-0.5f, 0, 0.25f}, oHi[3] = {0.5f, 0, 0.75f};
  // Red traced through: raw 0.1 to 0.5 inverts to 0.5 to 0.9, the multiplier -1 to 2 makes that
  // -0.9 to 1.8, and the offset of -0.5 to 0.5 widens it to -1.4 to 2.3. Alpha inverts to 0.2 to
  // 0.6, becomes -1.2 to 0.3 with its multiplier and ends at -1.075 to 0.425.
  float wantLo[4], wantHi[4];
  for (int ch = 0; ch < 4; ch++) {
    // Starting far outside any reachable value makes the first corner replace both ends.
    wantLo[ch] = 1e30f;
    wantHi[ch] = -1e30f;
    // Trying only the ends of each range is enough. With the raw values below 1 the invert never
    // clamps, so the result is linear in each input while the others are held, and its extremes
    // lie at corners.
    for (float raw : {rawLo[ch], rawHi[ch]})
      for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++) {
          float v = std::max(0.0f, 1.0f - raw);  // invert (alpha too: invert_alpha is on)
          // For alpha the offset is the constant 0.125, so the loop over b merely repeats the same
          // value.
          if (ch < 3) v = v * (a ? mHi[ch] : mLo[ch]) + (b ? oHi[ch] : oLo[ch]);
          else v = v * (a ? 0.5f : -2.0f) + 0.125f;
          wantLo[ch] = std::min(wantLo[ch], v);
          wantHi[ch] = std::max(wantHi[ch], v);
        }
  }
  const float gotLo[4] = {lo.color.r, lo.color.g, lo.color.b, lo.alpha};
  const float gotHi[4] = {hi.color.r, hi.color.g, hi.color.b, hi.alpha};
  for (int ch = 0; ch < 4; ch++) {
    SCOPED_TRACE(ch);
    EXPECT_NEAR(gotLo[ch], wantLo[ch], 1e-6);
    EXPECT_NEAR(gotHi[ch], wantHi[ch], 1e-6);
  }
}

// In the max order the multiplier leaves the bump alone and only invert changes it, by negation.
// In the Maya order the product rule applies: the raw bump times the multiplier's mean, plus the
// raw mean times the multiplier's bump. Without invert, z is 3 * 0.5 + 0.4 * 4 = 3.1.
// Compatibility 2 returns the raw bump whatever the modifiers are.
TEST(CommonTexture, BumpWithInvertAndTheProductRule) {
  struct Case {
    const char* label;
    int compatibility;
    bool invert;
    bool multiplied;
    Vector want;
  };
  // The raw colour's mean is 0.4, the multiplier's 0.5 with bump (0, 0, 4).
  const Case cases[] = {
      {"max order", 0, false, true, Vector(1, 2, 3)},
      {"max order, invert", 0, true, true, Vector(-1, -2, -3)},
      {"maya order, invert", 1, true, false, Vector(-1, -2, -3)},
      {"maya order, product rule", 1, false, true, Vector(0.5f, 1, 1.5f + 0.4f * 4)},
      {"maya order, invert then product rule", 1, true, true, Vector(-0.5f, -1, -1.5f + 0.4f * 4)},
      {"compatibility 2: the raw bump", 2, true, true, Vector(1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    // Its bump points along z alone, so x and y show the first term of the product rule by itself
    // and z shows the sum of both.
    auto& mult = rig.make("TestCommonTexture", {{"raw_color", C(0.25f, 0.5f, 0.75f)}, {"raw_bump", V(0, 0, 4)}});
    auto& t = rig.make("TestCommonTexture", {{"compatibility_with", I(c.compatibility)}, {"invert", B(c.invert)},
                                       {"raw_color", C(0.2f, 0.4f, 0.6f)}, {"raw_bump", V(1, 2, 3)}});
    if (c.multiplied) t.set("color_mult", TeskParamValue::ofPlugin(mult.plugin));
    rig.begin();
    const Vector b = t.color()->getTexBump(rig.next());
    EXPECT_NEAR(b.x, c.want.x, 1e-6);
    EXPECT_NEAR(b.y, c.want.y, 1e-6);
    EXPECT_NEAR(b.z, c.want.z, 1e-6);
  }
  // Without uvw the bump is nouvw_color's, or none.
  TextureRig rig;
  // Both textures without uvw carry the raw bump (1, 2, 3), so a y of 2 would mean that the
  // texture's own bump got through. The expected values are 8 from the connected texture and 0
  // where nothing is connected.
  auto& nouvw = rig.make("TestCommonTexture", {{"raw_bump", V(7, 8, 9)}});
  auto& t = rig.make("TestCommonTexture", {{"uvw_valid", B(false)}, {"raw_bump", V(1, 2, 3)}});
  auto& bare = rig.make("TestCommonTexture", {{"uvw_valid", B(false)}, {"raw_bump", V(1, 2, 3)}});
  t.set("nouvw_color", TeskParamValue::ofPlugin(nouvw.plugin));
  rig.begin();
  EXPECT_EQ(t.color()->getTexBump(rig.next()).y, 8);
  EXPECT_EQ(bare.color()->getTexBump(rig.next()).y, 0);
}

// The colour and its three outputs at one shading point cost one evaluation.
TEST(CommonTexture, OneEvaluationPerShadingPointAndDepth) {
  TextureRig rig;
  auto& t = rig.make("TestCommonTexture", {{"raw_color", C(0.2f, 0.4f, 0.6f)}});
  rig.begin();
  // The texture reports its own number of evaluations as an output. Reading it adds none, not even
  // with the cache switched off: the step after the uncached one still expects 8.
  auto* count = t.output<TextureFloatInterface>("evaluations");
  ASSERT_NE(count, nullptr);
  // Makes four reads at one context. With the cache they cost at most one evaluation, without it
  // one each.
  auto readAll = [&](TeskContext& rc) {
    t.color()->getTexColor(rc);
    t.output<TextureInterface>("out_transparency")->getTexColor(rc);
    t.output<TextureFloatInterface>("out_alpha")->getTexFloat(rc);
    t.output<TextureFloatInterface>("out_intensity")->getTexFloat(rc);
  };
  struct Step {
    const char* label;
    int newStamp;  // 1: the context moves to a new shading point first
    int depth;
    unsigned flags;
    bool newFrame;
    int evaluations;  // after the step
  };
  // The counts add up over the steps, so the order of the rows matters. Going back to depth 0
  // costs nothing because each ray depth keeps its own result, which the visit to depth 3 did not
  // overwrite. frameBegin forces a new evaluation although the shading point is the same. The
  // uncached step adds four, from 4 to 8, and leaves the stored result usable for the last step.
  const Step steps[] = {
      {"first reads", 1, 0, 0, false, 1},
      {"the same point again", 0, 0, 0, false, 1},
      {"another ray depth", 0, 3, 0, false, 2},
      {"back at depth 0", 0, 0, 0, false, 2},
      {"a new shading point", 1, 0, 0, false, 3},
      {"after frameBegin", 0, 0, 0, true, 4},
      {"no result cache: every read", 0, 0, rayFlagNoResultCache, false, 8},
      {"cached again without the flag", 0, 0, 0, false, 8},
  };
  TeskContext* rc = &rig.rc;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    // Without a new stamp the step keeps the context of the step before; only depth and flags are
    // then set anew.
    if (s.newStamp) rc = &rig.next();
    if (s.newFrame) rig.frame();
    rc->rayDepth = s.depth;
    rc->rayFlags = s.flags;
    readAll(*rc);
    EXPECT_EQ(count->getTexFloat(*rc), float(s.evaluations));
  }
}

// Textures with flag 4 share the renderer's one noise interface.
TEST(CommonTexture, NoiseTexturesShareOneInterface) {
  TextureRig rig;
  auto& a = rig.make("TestNoiseTexture");
  auto& b = rig.make("TestNoiseTexture");
  auto& plain = rig.make("TestCommonTexture");
  // The begin calls are made one by one, because the reference count checked below comes from
  // these calls.
  for (auto* t : {&a, &b, &plain}) t->tesk()->renderBegin(&rig.renderer);
  auto* noise = static_cast<NoiseInterface*>(rig.renderer.getInterface(EXT_COMMON_TEXTURE_NOISE));
  ASSERT_NE(noise, nullptr);
  // Only the two noise textures count. The plain one takes no reference, and its renderEnd below
  // must not drop one either.
  EXPECT_EQ(noise->refCount, 2);
  EXPECT_EQ(noise->getPlugin(), nullptr);
  EXPECT_STREQ(noise->getName(), "EXT_COMMON_TEXTURE_NOISE");
  plain.tesk()->renderEnd(&rig.renderer);
  a.tesk()->renderEnd(&rig.renderer);
  // One user is left, so the renderer must still answer with the very same object.
  EXPECT_EQ(rig.renderer.getInterface(EXT_COMMON_TEXTURE_NOISE), noise);
  EXPECT_EQ(noise->refCount, 1);
  b.tesk()->renderEnd(&rig.renderer);
  // The last renderEnd withdraws the interface from the renderer. From here on the test only
  // compares against null and no longer reads through noise.
  EXPECT_EQ(rig.renderer.getInterface(EXT_COMMON_TEXTURE_NOISE), nullptr);
}

}  // namespace
