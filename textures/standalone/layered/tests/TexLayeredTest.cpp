// TexLayered through the built library: its descriptor and paramdump's
// listing; a case table of stacks of the test's own constant layers
// (colour, bounds and bump); the real-time description; the Over stack of
// random layers against the Porter-Duff over operator on premultiplied
// colours; and the bounds holding a sweep of random layer colours inside
// their layers' bounds, over random modes.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/tests/LayerStack.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <optional>
#include <string>
#include <vector>

using namespace textest;

namespace {

LoadedLibrary& layeredLibrary() { return standaloneLibrary("TexLayered"); }
TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }

// The values go into blend_modes as plain integers, so their order has to follow the numbering in
// the paramdump listing checked below, from 0 for None to 6 for Multiply.
enum { None, Over, In, Out, Add, Subtract, Multiply };

// What one Source will return and report: its colour, the bounds it claims for that colour, and
// its bump. The colour and the bounds are set separately, so a case can give bounds wider than the
// colour.
struct Layer {
  AColor color, lo, hi;
  Vector bump;
};
// Both bounds equal the colour, so a stack made only of these layers should report bounds that
// close up on its result.
Layer opaque(float r, float g, float b, Vector bump = Vector(0, 0, 0)) {
  const AColor c(r, g, b, 1);
  return {c, c, c, bump};
}

// A TexLayered over `layers` (the test's Sources) with `modes` and an
// optional constant mask, its frame begun.
struct LayeredRig : TextureRig {
  LayeredRig(const std::vector<Layer>& given, const std::vector<int>& modes, std::optional<float> mask = {},
             bool withJunk = false) {
    std::vector<TeskParamValue> entries, modeValues;
    for (const Layer& l : given) {
      // The texture is given this element's address, and the address has to stay good while later
      // layers are appended. A deque keeps it so when growing at the end; a vector could move its
      // elements.
      Source& s = sources.emplace_back();
      s.color = l.color, s.lo = l.lo, s.hi = l.hi, s.bump = l.bump;
      entries.push_back(P(&s));
    }
    // A plain number in the list is no texture: skipped with its mode.
    if (withJunk) entries.insert(entries.begin(), F(0.5));
    // Modes are passed on unshifted, so a case with the plain number must list a mode for it
    // first. In {0, Over, 13, -1} the 0 goes to the number and Over to the base layer.
    for (int m : modes) modeValues.push_back(I(m));
    Params params = {{"textures", list(entries)}, {"blend_modes", list(modeValues)}};
    // With no mask the parameter is left out altogether, which keeps "no mask" distinct from a
    // mask of 0.
    if (mask) {
      maskSource.set(*mask);
      params.push_back({"alpha", P(&maskSource)});
    }
    // ASSERT macros cannot be used in a constructor, so a plugin that fails to load is recorded as
    // a failure here and the constructor carries on.
    node = &make(layeredLibrary(), "TexLayered", params);
    EXPECT_NE(node->plugin, nullptr);
    begin();
  }
  AColor color() { return node->color()->getTexColor(next()); }
  Vector bump() { return node->color()->getTexBump(next()); }
  RTTexInterface* rt() { return static_cast<RTTexInterface*>(node->plugin->getInterface(EXT_RTTEX)); }

  std::deque<Source> sources;
  Source maskSource;
  Texture* node = nullptr;
};

void expectVector(const Vector& a, const Vector& e) {
  EXPECT_NEAR(a.x, e.x, 1e-6f);
  EXPECT_NEAR(a.y, e.y, 1e-6f);
  EXPECT_NEAR(a.z, e.z, 1e-6f);
}

}  // namespace

TEST(TexLayered, LibraryAndListing) {
  expectOneClassLibrary("TexLayered", "Layered texture plugin for Tesk", 2006080801);
  // A copy, because the lines shared by the textures' listings are extended with this class's own.
  // The listed modes run from 0 to 12, which is why the tests below use -1 and 13 as modes outside
  // the list.
  std::vector<std::string> lines = commonLines;
  for (const char* l :
       {"textures: plugin, unlimited list",
        "blend_modes: integer, unlimited list, 0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, "
        "7:Difference, 8:Lighten, 9:Darken, 10:Saturate, 11:Desaturate, 12:Illuminate",
        "alpha: float texture"})
    lines.push_back(l);
  expectParamdumpListing("TexLayered", lines);
}

TEST(TexLayered, CaseTable) {
  const Layer base = opaque(0.4f, 0.6f, 0.8f, Vector(1, 0, 0));
  // Over keeps 1 - alpha of what lies below. Red is 0.4 x 0.5 + 1 x 0.5 = 0.7. The low bound pairs
  // the base with this layer's highest alpha, 0.4 x 0.5 + 0.5 x 0.25 = 0.325, and the high bound
  // with its lowest, 0.4 x 0.75 + 1 x 0.5 = 0.8.
  Layer translucent{AColor(1, 0.5f, 0, 0.5f), AColor(0.5f, 0.5f, 0, 0.25f), AColor(1, 1, 0.5f, 0.5f), Vector(0, 2, 0)};
  struct Case {
    const char* label;
    std::vector<Layer> layers;
    std::vector<int> modes;
    std::optional<float> mask;
    AColor color, lo, hi;
    // In the Subtract rows the bump depends on the mean before red is held at 0. For (-0.3, 0.1,
    // 0.1) the mean is negative and the bump is zeroed; for (-0.3, 0.4, 0.4) it is positive and
    // the difference (1, -1, 0) stays.
    Vector bump;
    bool junk = false;
  } cases[] = {
      {"an empty list", {}, {}, {}, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0), AColor(0, 0, 0, 0), Vector(0, 0, 0)},
      {"one opaque Over layer: the layer, its bounds and its bump",
       {{AColor(0.2f, 0.4f, 0.6f, 1), AColor(0.1f, 0.2f, 0.3f, 1), AColor(0.3f, 0.5f, 0.7f, 1), Vector(1, 2, 3)}},
       {Over},
       {},
       AColor(0.2f, 0.4f, 0.6f, 1),
       AColor(0.1f, 0.2f, 0.3f, 1),
       AColor(0.3f, 0.5f, 0.7f, 1),
       Vector(1, 2, 3)},
      {"a translucent layer over the base (modes missing: Over)",
       {base, translucent},
       {},
       {},
       AColor(0.7f, 0.55f, 0.4f, 1),
       AColor(0.4f * 0.5f + 0.5f * 0.25f, 0.6f * 0.5f + 0.5f * 0.25f, 0.8f * 0.5f, 1),
       AColor(0.4f * 0.75f + 1 * 0.5f, 0.6f * 0.75f + 1 * 0.5f, 0.8f * 0.75f + 0.5f * 0.5f, 1),
       Vector(0.5f, 1, 0)},
      {"Subtract below 0 with a negative mean: 0 in red, the bump zeroed",
       {opaque(0.2f, 0.2f, 0.2f, Vector(1, 0, 0)), opaque(0.5f, 0.1f, 0.1f, Vector(0, 1, 0))},
       {Over, Subtract},
       {},
       AColor(0, 0.1f, 0.1f, 1),
       AColor(0, 0.1f, 0.1f, 1),
       AColor(0, 0.1f, 0.1f, 1),
       Vector(0, 0, 0)},
      {"Subtract below 0 with a positive mean: 0 in red, the bump kept",
       {opaque(0.2f, 0.4f, 0.4f, Vector(1, 0, 0)), opaque(0.5f, 0, 0, Vector(0, 1, 0))},
       {Over, Subtract},
       {},
       AColor(0, 0.4f, 0.4f, 1),
       AColor(0, 0.4f, 0.4f, 1),
       AColor(0, 0.4f, 0.4f, 1),
       Vector(1, -1, 0)},
      {"alpha 0.5 over an opaque result",
       {base},
       {Over},
       0.5f,
       AColor(0.2f, 0.3f, 0.4f, 0.5f),
       AColor(0.2f, 0.3f, 0.4f, 0.5f),
       AColor(0.2f, 0.3f, 0.4f, 0.5f),
       Vector(0.5f, 0, 0)},
      {"modes 13 and -1 change nothing; a plain number in the list is skipped",
       {base, opaque(1, 0, 0, Vector(0, 0, 5)), opaque(0, 1, 0, Vector(0, 5, 0))},
       {0, Over, 13, -1},
       {},
       AColor(0.4f, 0.6f, 0.8f, 1),
       AColor(0.4f, 0.6f, 0.8f, 1),
       AColor(0.4f, 0.6f, 0.8f, 1),
       Vector(1, 0, 0),
       true},
      {"None replaces, Multiply multiplies",
       {opaque(0.9f, 0.9f, 0.9f), base, opaque(0.5f, 0.5f, 1, Vector(0, 1, 0))},
       {Over, None, Multiply},
       {},
       AColor(0.2f, 0.3f, 0.8f, 1),
       AColor(0.2f, 0.3f, 0.8f, 1),
       AColor(0.2f, 0.3f, 0.8f, 1),
       // v l + V t with l = 0.6, t = 2/3.
       Vector(2.0f / 3, 0.6f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LayeredRig rig(c.layers, c.modes, c.mask, c.junk);
    expectColor(rig.color(), c.color);
    AColor lo, hi;
    rig.node->color()->getTexColorBounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
    expectVector(rig.bump(), c.bump);
  }
}

TEST(TexLayered, MaterialDescriptorListsTheLayers) {
  TextureRig rig;
  TextureRig::Texture& a = rig.make(rtTestTextures(), "TestRTTexture", {{"raw_color", C(0.9f, 0.8f, 0.7f)}});
  TextureRig::Texture& b = rig.make(rtTestTextures(), "TestRTTexture", {{"raw_color", C(0.1f, 0.2f, 0.3f)}});
  // The number between the two textures uses up mode 2, so b falls on a third mode that the list
  // does not give. The text expected below therefore has layer_mode 6 for a and layer_mode 1 for
  // b.
  TextureRig::Texture& t = rig.make(layeredLibrary(), "TexLayered",
                                    {{"textures", list({P(a.plugin), F(1), P(b.plugin)})},
                                     {"blend_modes", list({I(6), I(2)})},
                                     {"invert", B(true)}});
  rig.begin();
  auto* rt = static_cast<RTTexInterface*>(t.plugin->getInterface(EXT_RTTEX));
  ASSERT_NE(rt, nullptr);
  ShaderSource s;
  OCLData data;
  EXPECT_EQ(rt->writeRTSource("color", "v", "MaterialDescriptor", s, &data), 1);
  // The modifiers are not written; the third entry's mode is the fill, Over.
  EXPECT_EQ(s.getText(),
            "color 0.0 0.0 0.0 0.0\n"
            "subtex\ncolor 0.9 0.8 0.7 1.0\ninvert_alpha\nsubtex\nbitmap -988\nlayer_mode 6\n"
            "subtex\ncolor 0.1 0.2 0.3 1.0\ninvert_alpha\nsubtex\nbitmap -988\nlayer_mode 1\n");
  // A fresh source, so that the empty text proves the refused kind wrote nothing, rather than
  // showing what the first call left.
  ShaderSource ocl;
  EXPECT_EQ(rt->writeRTSource("color", "v", "OCL", ocl, &data), 0);
  EXPECT_EQ(ocl.getText(), "");
}

// Over with random colours and alphas in [0, 1] is the over operator on
// premultiplied colours: the running r, g, b are premultiplied sums.
TEST(TexLayered, OverStackIsPorterDuffOver) {
  LayerStack stack(160);
  for (int trial = 0; trial < 50; trial++) {
    SCOPED_TRACE(trial);
    const int n = 1 + trial % 5;
    std::vector<Layer> layers;
    PremultipliedOver expected;
    for (int i = 0; i < n; i++) {
      const AColor c(stack.uniform(0, 1), stack.uniform(0, 1), stack.uniform(0, 1), stack.uniform(0, 1));
      layers.push_back({c, c, c, Vector(0, 0, 0)});
      // The reference adds premultiplied colours, so r, g and b are scaled by alpha here, in
      // double to keep its own rounding small.
      const double p[4] = {double(c.color.r) * c.alpha, double(c.color.g) * c.alpha, double(c.color.b) * c.alpha,
                           c.alpha};
      expected.add(p);
    }
    LayeredRig rig(layers, std::vector<int>(size_t(n), Over));
    // Compared without dividing by alpha, since the texture's result is itself premultiplied: a
    // single layer of red 0.8 and alpha 0.5 gives red 0.4 and alpha 0.5.
    expectColor(rig.color(), AColor(float(expected.c[0]), float(expected.c[1]), float(expected.c[2]),
                                    float(expected.c[3])));
  }
}

// 100 random stacks of up to four layers over modes -1 to 13 (and a mask
// on every third), 100 colours each inside the layers' bounds: every colour
// within the texture's bounds.
TEST(TexLayered, BoundsHoldASweepOfLayerColours) {
  LayerStack stack(1160);
  for (int trial = 0; trial < 100; trial++) {
    SCOPED_TRACE(trial);
    const int n = 1 + trial % 4;
    // Only the number of layers matters here; their colours and bounds are replaced through the
    // rig's sources below.
    const std::vector<Layer> layers(static_cast<size_t>(n));
    std::vector<int> modes;
    for (int i = 0; i < n; i++) modes.push_back(std::uniform_int_distribution<int>(-1, 13)(stack.rng));
    std::optional<float> mask;
    // The mask reaches outside [0, 1] on purpose, so the bounds must also hold for masks below 0
    // and above 1.
    if (trial % 3 == 0) mask = stack.uniform(-0.5f, 1.5f);
    LayeredRig rig(layers, modes, mask);
    // Written straight into the sources the texture points at, after the frame has begun. This has
    // to come before the texture's bounds are asked for, as they are worked out from these.
    for (Source& s : rig.sources) stack.randomBounds(s, -0.5f, 1.5f, trial % 2 ? 0.0f : -0.2f, trial % 2 ? 1.0f : 1.2f);
    // The mask gets a range too: 1.4 becomes 1.1 to 1.6. The look-ups below draw from that same
    // range, so the bounds are tested against a varying mask.
    if (mask) rig.maskSource.valueLo = *mask - 0.3f, rig.maskSource.valueHi = *mask + 0.2f;
    AColor lo, hi;
    rig.node->color()->getTexColorBounds(lo, hi);
    for (int p = 0; p < 100; p++) {
      // Only values inside the ranges fixed above change from here on, so the one pair of bounds
      // taken before the loop must cover all 100 points.
      for (Source& s : rig.sources) stack.randomColorInside(s);
      if (mask) rig.maskSource.value = stack.uniform(rig.maskSource.valueLo, rig.maskSource.valueHi);
      ASSERT_TRUE(withinBounds(rig.color(), lo, hi)) << "point " << p;
    }
  }
}
