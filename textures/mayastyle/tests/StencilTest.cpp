// TexStencil of the loaded library, fed by sources and a UVW generator of
// the test's own: one table over the edge fade (tile borders, rounded
// corners, mirrored and negative coordinates), the chroma key (inside and
// outside, positive_key, hues compared without wrapping, a NaN range), the
// mask, the output modifiers in Maya's order, points without uvw and
// uncovered points that skip the modifiers; then the cache, the bounds and
// the bump. Values are worked by hand.
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace textest;

// A namespace of its own: the test programs are built as unity files.
namespace stenciltests {

// Alpha differs between the two as well as the colour channels, so a blend that left alpha out
// would fail.
const AColor imageColor(0.2f, 0.4f, 0.6f, 1), defaultColor(0.9f, 0.8f, 0.7f, 0.5f);
// makeStencil compares the mask with this to decide whether to connect it at all, so no case can
// test a connected mask of exactly -1.
const float noValue = -1;  // a float input left unconnected
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// s of the image over (1 - s) of the default colour.
AColor mix(float s, const AColor& i = imageColor, const AColor& d = defaultColor) {
  // With s = 5/9 the red is 0.2 * 5/9 + 0.9 * 4/9 = 0.5111 and the alpha is 1 * 5/9 + 0.5 * 4/9 =
  // 0.7778.
  return AColor(i.color * s + d.color * (1 - s), i.alpha * s + d.alpha * (1 - s));
}

// Shade data answering MappedSurface with `uvw` on map channel 0.
struct Surface : TeskShadeData, MappedSurface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  // The coordinates travel as the offset of an identity transform. Other channels answer (9, 9,
  // 9), which is a tile corner: with an edge fade that gives the default colour, so reading the
  // wrong channel fails the row that has no generator.
  Transform getLocalUVWTransform(const TeskContext&, int c) override {
    return Transform(Matrix::identity(), c == 0 ? uvw : Vector(9, 9, 9));
  }
  Vector uvw;
};

// A source that counts its colour evaluations.
struct Counting : Source {
  AColor getTexColor(TeskContext& rc) override {
    calls++;
    return Source::getTexColor(rc);
  }
  int calls = 0;
};

// The defaults describe a fully covered point: the tile's centre, no fade, no key, no mask. A row
// therefore names only what it changes. Rows use designated initializers, which must follow the
// order of declaration, so moving a field here breaks the rows that name it.
struct Case {
  const char* label;
  float u = 0.5f, v = 0.5f;
  bool generator = true;  // uvw from a generator (else the surface's channel 0)
  bool valid = true;      // the generator's uvw is valid
  float edgeBlend = 0;
  bool keyMasking = false, positiveKey = false;
  AColor image = imageColor;
  Color key = Color(1, 0, 0);
  // Each range is held against the plain difference, with hue on a scale of 0 to 1. Hues 350 and
  // 10 are 340/360 = 0.944 apart, so 0.1 leaves them outside and 0.95 takes them in.
  float hueRange = 0.1f, satRange = 0.1f, valRange = 0.1f;
  // The mask is subtracted from the coverage, not multiplied with it: 5/9 - 0.25 = 0.3056 of the
  // image remains, where a product with 0.75 would leave 0.4167.
  float mask = noValue;
  // The first three become parameters of the node or connections to it, as does nouvw; raw alone
  // is a ray flag, which ColourCases sets on the context.
  bool invert = false, alphaFromIntensity = false, colorMult = false, nouvw = false, raw = false;
  int compatibility = 0;
  AColor expected = AColor(0, 0, 0, 0);
};

// Hue 10 and hue 350 at full saturation and value.
const AColor hue10(1, 1.0f / 6, 0, 1), hue350(1, 0, 1.0f / 6, 1);
// Against the key (1, 0, 0), near red has the same hue, a saturation of 0.9 / 0.95 = 0.947 and a
// value of 0.95, so its differences of 0, 0.053 and 0.05 all fit in the default ranges of 0.1.
// Near blue has hue 240/360 and fails on that alone.
const AColor nearRed(0.95f, 0.05f, 0.05f, 1), nearBlue(0.05f, 0.05f, 0.95f, 1);
const AColor nouvwColor(0.3f, 0.6f, 0.9f, 0.8f);

// The rows are built at start-up from the constants and mix() above. Constants of one translation
// unit are initialised in the order they are defined, so those must stay ahead of this table. In
// the luminance row, 0.3 * 0.2 + 0.59 * 0.4 + 0.11 * 0.6 = 0.362.
const std::vector<Case> cases = {
    {.label = "edge_blend 0: the image at a tile border", .u = 0.01f, .expected = imageColor},
    {.label = "edge_blend 0: the image in any tile, negative ones too", .u = 3.99f, .v = -2.5f,
     .expected = imageColor},
    {.label = "edge_blend 0.2 at (0.05, 0.5): 0.05 / 0.09 of the image", .u = 0.05f, .edgeBlend = 0.2f,
     .expected = mix(0.05f / 0.09f)},
    {.label = "edge_blend 0.2 at the tile's centre", .edgeBlend = 0.2f, .expected = imageColor},
    {.label = "edge_blend 0.2 near the far border mirrors", .u = 0.95f, .edgeBlend = 0.2f,
     .expected = mix(0.05f / 0.09f)},
    {.label = "the same fade in the next tile", .u = 2.5f, .v = 3.05f, .edgeBlend = 0.2f,
     .expected = mix(0.05f / 0.09f)},
    {.label = "corner (0.02, 0.03): d 0.1063 beyond g 0.1", .u = 0.02f, .v = 0.03f, .edgeBlend = 0.2f,
     .expected = defaultColor},
    {.label = "corner (0.095, 0.095): d 0.0071 within f 0.01", .u = 0.095f, .v = 0.095f, .edgeBlend = 0.2f,
     .expected = imageColor},
    // d = sqrt(0.05^2 + 0.04^2) = 0.0640312, s = (0.1 - d) / 0.09.
    {.label = "corner (0.05, 0.06): on the rounded slope", .u = 0.05f, .v = 0.06f, .edgeBlend = 0.2f,
     .expected = mix(0.399653f)},
    {.label = "negative u: below zero coverage, the default colour", .u = -0.3f, .edgeBlend = 0.2f,
     .expected = defaultColor},
    {.label = "negative u and v", .u = -0.3f, .v = -0.6f, .edgeBlend = 0.2f, .expected = defaultColor},
    {.label = "the surface's channel 0 without a generator", .u = 0.05f, .generator = false, .edgeBlend = 0.2f,
     .expected = mix(0.05f / 0.09f)},
    {.label = "key (1, 0, 0), image near red: keyed out", .keyMasking = true, .image = nearRed,
     .expected = defaultColor},
    {.label = "near red with positive_key: the image", .keyMasking = true, .positiveKey = true, .image = nearRed,
     .expected = nearRed},
    {.label = "near red with positive_key, minus the mask 0.25", .keyMasking = true, .positiveKey = true,
     .image = nearRed, .mask = 0.25f, .expected = mix(0.75f, nearRed)},
    {.label = "near blue is outside the key: the image", .keyMasking = true, .image = nearBlue, .expected = nearBlue},
    {.label = "near blue with positive_key: keyed out", .keyMasking = true, .positiveKey = true, .image = nearBlue,
     .expected = defaultColor},
    {.label = "a keyed pixel ignores the mask", .keyMasking = true, .image = nearRed, .mask = 0.25f,
     .expected = defaultColor},
    {.label = "hues 350 and 10 differ by 340/360: outside 0.1", .keyMasking = true, .image = hue350,
     .key = hue10.color, .expected = hue350},
    {.label = "hues 350 and 10 inside a range of 0.95", .keyMasking = true, .image = hue350, .key = hue10.color,
     .hueRange = 0.95f, .expected = defaultColor},
    {.label = "a NaN range counts as outside", .keyMasking = true, .image = nearRed, .hueRange = notANumber,
     .expected = nearRed},
    {.label = "without key_masking the key is not read", .image = nearRed, .expected = nearRed},
    {.label = "mask 0.25: 0.75 of the image", .mask = 0.25f, .expected = mix(0.75f)},
    {.label = "a mask below 1e-6 is none", .mask = 5e-7f, .expected = imageColor},
    {.label = "mask 0.25 on an edge fade of 5/9", .u = 0.05f, .edgeBlend = 0.2f, .mask = 0.25f,
     .expected = mix(0.05f / 0.09f - 0.25f)},
    // Maya's order whatever compatibility_with says: invert (alpha too),
    // then the multiplier (0.5 grey): 3ds Max's order would give 0.9.
    {.label = "invert, then color_mult", .invert = true, .colorMult = true, .compatibility = 0,
     .expected = AColor(0.4f, 0.3f, 0.2f, 0)},
    {.label = "alpha from the luminance", .alphaFromIntensity = true, .expected = AColor(0.2f, 0.4f, 0.6f, 0.362f)},
    {.label = "invert on a blend", .u = 0.05f, .edgeBlend = 0.2f, .invert = true,
     .expected = AColor(1 - mix(0.05f / 0.09f).color.r, 1 - mix(0.05f / 0.09f).color.g,
                        1 - mix(0.05f / 0.09f).color.b, 1 - mix(0.05f / 0.09f).alpha)},
    {.label = "a raw evaluation: invert only negates", .invert = true, .colorMult = true, .raw = true,
     .expected = AColor(-0.2f, -0.4f, -0.6f, 1)},
    {.label = "no uvw: nouvw_color, untouched by the modifiers", .valid = false, .invert = true,
     .alphaFromIntensity = true, .colorMult = true, .nouvw = true, .expected = nouvwColor},
    {.label = "no uvw, no nouvw_color: mid grey", .valid = false, .invert = true, .colorMult = true,
     .expected = AColor(0.5f, 0.5f, 0.5f, 1)},
    {.label = "uncovered: default_color without the modifiers", .mask = 1, .invert = true,
     .alphaFromIntensity = true, .colorMult = true, .expected = defaultColor},
};

// The stencil of `c` on a rig; the sources live in `s`.
struct Sources {
  // The member defaultColor shares its name with the constant of the namespace; in makeStencil the
  // member is reached through `s`, and the bare name is the constant.
  Source image, defaultColor, key, mask, hue, sat, val, mult, nouvw;
  Generator generator;
  Surface surface;
};

// The node is given the addresses of the members of `s`, so `s` must stay in place and alive for
// as long as the node is evaluated.
TextureRig::Texture& makeStencil(NodeRig& rig, Sources& s, const Case& c) {
  s.image.set(c.image);
  s.defaultColor.set(defaultColor);
  s.key.set(AColor(c.key, 1));
  s.hue.set(c.hueRange);
  s.sat.set(c.satRange);
  s.val.set(c.valRange);
  s.mask.set(c.mask);
  // The multiplier's alpha of 1 leaves alpha as it was, so an inverted alpha of 0 in the expected
  // colours comes from the inversion alone.
  s.mult.set(AColor(0.5f, 0.5f, 0.5f, 1));
  s.nouvw.set(nouvwColor);
  // Generator and surface carry the same coordinates. The rows with an invalid generator thus
  // still have usable ones on the surface, and expect the no-uvw colour all the same: the surface
  // does not stand in for a generator that is connected.
  s.generator.uvw = s.surface.uvw = Vector(c.u, c.v, 0);
  s.generator.valid = c.valid;
  Params p = {{"image", P(&s.image)},
              {"default_color", P(&s.defaultColor)},
              {"color_key", P(&s.key)},
              {"hue_range", P(&s.hue)},
              {"sat_range", P(&s.sat)},
              {"val_range", P(&s.val)},
              {"edge_blend", F(c.edgeBlend)},
              {"key_masking", B(c.keyMasking)},
              {"positive_key", B(c.positiveKey)},
              {"invert", B(c.invert)},
              {"alpha_from_intensity", B(c.alphaFromIntensity)},
              {"compatibility_with", I(c.compatibility)}};
  // Optional inputs are left out of the list rather than given a neutral value, because the
  // unconnected input is itself under test. A mask of 5e-7 differs from noValue and is connected,
  // so it reaches the node's own threshold.
  if (c.mask != noValue) p.push_back({"mask", P(&s.mask)});
  if (c.colorMult) p.push_back({"color_mult", P(&s.mult)});
  if (c.nouvw) p.push_back({"nouvw_color", P(&s.nouvw)});
  if (c.generator) p.push_back({"uvwgen", P(&s.generator)});
  return rig.node("TexStencil", p);
}

TEST(TexStencil, ColourCases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A rig and sources for each case, so that no cached colour or parameter passes from one row
    // to the next.
    NodeRig rig;
    Sources s;
    TextureRig::Texture& t = makeStencil(rig, s, c);
    ASSERT_NE(t.plugin, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.rayresult.shadeData = &s.surface;
    rc.rayFlags = c.raw ? int(rayFlagRawEvaluation) : 0;
    // The tolerance leaves room for expected values worked by hand to six digits, such as the
    // 0.399653 of the rounded corner.
    expectColor(t.color()->getTexColor(rc), c.expected, 1e-5f);
    // The surface lives in `s`, which is destroyed before the rig, so the context must not keep a
    // pointer to it.
    rc.rayresult.shadeData = nullptr;
    rc.rayFlags = 0;
  }
}

// Unlike ColourCases, this attaches no surface to the context. With nouvw_color unconnected too,
// the answer is mid grey and a zero bump.
TEST(TexStencil, NoGeneratorNoSurfaceIsNoUVW) {
  NodeRig rig;
  Sources s;
  TextureRig::Texture& t = makeStencil(rig, s, {.label = "", .generator = false});
  rig.begin();
  expectColor(t.color()->getTexColor(rig.next()), AColor(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(t.color()->getTexBump(rig.next()), Vector(0, 0, 0));
}

// One evaluation per shading point and ray depth; the bypass flag reads
// and writes nothing; a frame start and a raw evaluation miss.
TEST(TexStencil, CachedPerShadingPoint) {
  NodeRig rig;
  // Only the image counts its calls. The stencil reads it once for each evaluation here, so the
  // count tells a cached answer from a fresh one even where the colours agree.
  Counting image;
  image.set(imageColor);
  Source mult;
  mult.set(AColor(0.5f, 0.5f, 0.5f, 1));
  Generator gen;
  gen.uvw = Vector(0.5f, 0.5f, 0);
  TextureRig::Texture& t = rig.node(
      "TexStencil", {{"image", P(&image)}, {"color_mult", P(&mult)}, {"invert", B(true)}, {"uvwgen", P(&gen)}});
  rig.begin();
  const AColor modified(0.4f, 0.3f, 0.2f, 0), raw(-0.2f, -0.4f, -0.6f, 1);
  // The reference is kept for the whole run, and the result of the later next() is dropped; the
  // last step relies on next() moving this same context on to the new point.
  TeskContext& rc = rig.next();
  // `calls` is the running total since the start, not the calls of one step, so the steps can't be
  // reordered or dropped without working out the later totals again.
  struct Step {
    const char* label;
    int flags;
    bool newFrame, nextPoint;
    AColor expected;
    int calls;
  };
  // The bypass step raises the total from 1 to 2 and the step after it stays at 2: the entry made
  // by the first call is still there. The raw step shows the same, from 3 to 3, and the modified
  // colour returned after it proves that the raw one was not stored.
  const Step steps[] = {
      {"first call evaluates", 0, false, false, modified, 1},
      {"same point: from the cache", 0, false, false, modified, 1},
      {"the bypass flag evaluates", rayFlagNoResultCache, false, false, modified, 2},
      {"the cache still answers", 0, false, false, modified, 2},
      {"a raw evaluation is not the cached colour", rayFlagRawEvaluation, false, false, raw, 3},
      {"and did not replace it", 0, false, false, modified, 3},
      {"after frameBegin the point misses", 0, true, false, modified, 4},
      {"a new point misses", 0, false, true, modified, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    // Only the frame changes here; the shading point stays the same, so the miss that follows is
    // due to the frame start.
    if (s.newFrame) rig.frame();
    if (s.nextPoint) rig.next();
    rc.rayFlags = s.flags;
    expectColor(t.color()->getTexColor(rc), s.expected);
    EXPECT_EQ(image.calls, s.calls);
  }
  rc.rayFlags = 0;
}

TEST(TexStencil, Bounds) {
  Source image, def, mult;
  image.color = imageColor;
  // Bounds are set apart from the colour and overlap differently in each channel, so the union
  // takes its limits from both sources: red runs from the image's 0.1 to the default's 0.9.
  image.lo = AColor(0.1f, 0.2f, 0.3f, 0.5f);
  image.hi = AColor(0.4f, 0.5f, 0.6f, 1);
  def.color = defaultColor;
  def.lo = AColor(0.6f, 0, 0.2f, 0.2f);
  def.hi = AColor(0.9f, 0.3f, 0.8f, 0.9f);
  mult.set(AColor(2, 2, 2, 1));
  struct BoundsCase {
    const char* label;
    Params params;
    AColor lo, hi;
  };
  // This local table hides the namespace's `cases` inside the test.
  const BoundsCase cases[] = {
      {"image and default united", {{"image", P(&image)}, {"default_color", P(&def)}},
       AColor(0.1f, 0, 0.2f, 0.2f), AColor(0.9f, 0.5f, 0.8f, 1)},
      // The union inverted, then the default's own bounds once more.
      {"inverted, and the unmodified default", {{"image", P(&image)}, {"default_color", P(&def)}, {"invert", B(true)}},
       AColor(0.1f, 0, 0.2f, 0), AColor(0.9f, 1, 0.8f, 0.9f)},
      {"times 2, and the unmodified default",
       {{"image", P(&image)}, {"default_color", P(&def)}, {"color_mult", P(&mult)}}, AColor(0.2f, 0, 0.2f, 0.2f),
       AColor(1.8f, 1, 1.6f, 1)},
      {"nothing connected: white and opaque black", {}, AColor(0, 0, 0, 1), AColor(1, 1, 1, 1)},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.label);
    NodeRig rig;
    TextureRig::Texture& t = rig.node("TexStencil", c.params);
    rig.begin();
    AColor lo, hi;
    t.color()->getTexColorBounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
  }
}

TEST(TexStencil, Bump) {
  // The Case serves only to build the node; its own `expected` colour is not read here, and the
  // vector beside it is compared instead.
  struct BumpCase {
    Case c;
    Vector expected;
  };
  // Image bump (1, 0, 0), default bump (0, 1, 0), color_mult grey 0.5 with
  // bump (0, 0, 2); the image's mean is 0.4.
  const BumpCase cases[] = {
      {{.label = "covered: the image's bump"}, Vector(1, 0, 0)},
      {{.label = "5/9 covered: the blend", .u = 0.05f, .edgeBlend = 0.2f}, Vector(5.0f / 9, 4.0f / 9, 0)},
      {{.label = "uncovered: the default's bump, unmodified", .mask = 1, .invert = true, .colorMult = true},
       Vector(0, 1, 0)},
      {{.label = "keyed out: the default's bump", .keyMasking = true, .image = nearRed}, Vector(0, 1, 0)},
      {{.label = "inverted", .invert = true}, Vector(-1, 0, 0)},
      {{.label = "times color_mult: the product rule", .colorMult = true}, Vector(0.5f, 0, 0.8f)},
      {{.label = "inverted, then the product rule", .invert = true, .colorMult = true}, Vector(-0.5f, 0, 0.8f)},
      {{.label = "no uvw: none", .valid = false, .nouvw = true}, Vector(0, 0, 0)},
  };
  for (const BumpCase& b : cases) {
    SCOPED_TRACE(b.c.label);
    NodeRig rig;
    Sources s;
    // Each source bumps along an axis of its own, so every component of the result names its
    // origin. With the multiplier, x is 1 * 0.5 and z is the mean 0.4 * 2 = 0.8. Under invert x
    // changes sign but z stays 0.8: the factor is still the mean of the image before inversion, as
    // 0.6 would give 1.2.
    s.image.bump = Vector(1, 0, 0);
    s.defaultColor.bump = Vector(0, 1, 0);
    s.mult.bump = Vector(0, 0, 2);
    // This must never show: the row without uvw connects nouvw_color and still expects a zero
    // bump.
    s.nouvw.bump = Vector(7, 7, 7);
    TextureRig::Texture& t = makeStencil(rig, s, b.c);
    rig.begin();
    // No surface is attached in this test, so each bump row has to keep its generator.
    const Vector got = t.color()->getTexBump(rig.next());
    EXPECT_NEAR(got.x, b.expected.x, 1e-6);
    EXPECT_NEAR(got.y, b.expected.y, 1e-6);
    EXPECT_NEAR(got.z, b.expected.z, 1e-6);
  }
}

}  // namespace stenciltests
