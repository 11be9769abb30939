// The map-channel look-ups through the loaded library over shade data that
// answers EXT_MAPPED_SURFACE from a table of channels: listings, the
// channel split, the factor in value and bounds, weights past weight_max,
// no shade data or no interface, a negative channel, the interfaces each
// class answers.
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <map>

using namespace textest;

namespace {

// The three look-up types are held to this one list, so a parameter added, renamed or moved in a
// single class fails under that class's trace. Order counts as well as text.
const std::vector<std::string> lookupLines = {
    "channel: integer = 0, The channel number * 3 + a number indicating which of the x,y or z values are used.",
    "factor: float = 1, Weight multiplication factor", "weight_min: float = 0, Minimum weight (w/o factor)",
    "weight_max: float = 1, Maximum weight (w/o factor)"};

TEST(XSILookupTest, ParamdumpListsTheSameFourForAllThree) {
  for (const char* type : {"TexXSIWeightmapLookup", "TexXSIWeightmapColorLookup", "TexXSIVertexColorLookup"}) {
    SCOPED_TRACE(type);
    expectParamdumpListing(type, lookupLines);
  }
}

// Shade data whose map channel c holds uvw (c + 0.1, c + 0.2, c + 0.3) x
// scale; channels it lacks answer the identity, as a static mesh does.
class ChannelShadeData : public TeskShadeData, public MappedSurface {
public:
  // With the default of 8 channels, texture channel numbers 0 to 23 have data behind them. Passing
  // 0 makes the range test in getLocalUVWTransform fail for any index, so the identity comes back
  // each time.
  explicit ChannelShadeData(float scale, int channels = 8) : scale(scale), channels(channels) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // The class has two bases, so the pointer handed out must be that of the MappedSurface part,
    // which is what a caller casting the result back expects.
    if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return nullptr; }
  Transform getLocalUVWTransform(const TeskContext&, int c) override {
    Transform t = Transform::identity();
    // Just the offset is set and the rest stays the identity. At scale 1 map channel 1 gives (1.1,
    // 1.2, 1.3), so texture channel 5, being 1 * 3 + 2, reads the third value, 1.3.
    if (c >= 0 && c < channels) t.offs = Vector((c + 0.1f) * scale, (c + 0.2f) * scale, (c + 0.3f) * scale);
    return t;
  }
  float scale;
  int channels;
};

// Adds nothing to TeskShadeData, so a query for EXT_MAPPED_SURFACE gets whatever the base class
// answers.
class NoSurface : public TeskShadeData {};

TEST(XSILookupTest, ChannelsFactorsBoundsAndMissingData) {
  // The scale of 4 lifts the v of map channel 0 to 0.2 * 4 = 0.8, past the weight_max of 0.5 that
  // its case sets. The last one has the interface but no channels.
  ChannelShadeData data(1), big(4), none(1, 0);
  NoSurface plain;
  struct Case {
    const char* label;
    Params params;
    // Not owned: it points at one of the locals above, or is null for the case without shade data.
    TeskShadeData* sd;
    // The weight expected of both weightmap textures. The vertex colour takes the whole uvw of the
    // map channel instead, so channel 4 with factor 2 gives 2.4 here and an unscaled (1.1, 1.2,
    // 1.3) there.
    float value;
    AColor vertex;
  };
  const Case cases[] = {
      {"channel 0: u of map channel 0", {{"channel", I(0)}}, &data, 0.1f, AColor(0.1f, 0.2f, 0.3f, 1)},
      {"channel 5: w of map channel 1", {{"channel", I(5)}}, &data, 1.3f, AColor(1.1f, 1.2f, 1.3f, 1)},
      {"channel 7: v of map channel 2", {{"channel", I(7)}}, &data, 2.2f, AColor(2.1f, 2.2f, 2.3f, 1)},
      {"factor 2 doubles the value", {{"channel", I(4)}, {"factor", F(2)}}, &data, 2.4f, AColor(1.1f, 1.2f, 1.3f, 1)},
      {"a weight past weight_max is not clamped", {{"channel", I(1)}, {"weight_max", F(0.5)}}, &big, 0.8f,
       AColor(0.4f, 0.8f, 1.2f, 1)},
      {"a channel the surface lacks: the geometry's identity, uvw 0", {{"channel", I(2)}}, &none, 0,
       AColor(0, 0, 0, 1)},
      {"shade data without the interface: 0, opaque black", {{"channel", I(1)}}, &plain, 0, AColor(0, 0, 0, 1)},
      {"no shade data: 0, opaque black", {{"channel", I(1)}}, nullptr, 0, AColor(0, 0, 0, 1)},
      {"channel -1: 0, opaque black", {{"channel", I(-1)}}, &data, 0, AColor(0, 0, 0, 1)},
      {"channel -4: 0, opaque black", {{"channel", I(-4)}}, &data, 0, AColor(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    TextureRig::Texture& w = rig.make(xsiLibrary(), "TexXSIWeightmapLookup", c.params);
    TextureRig::Texture& g = rig.make(xsiLibrary(), "TexXSIWeightmapColorLookup", c.params);
    TextureRig::Texture& v = rig.make(xsiLibrary(), "TexXSIVertexColorLookup", c.params);
    rig.begin();
    TeskContext& p = rig.at(0.5f, 0.5f);
    // The same context is passed to the three look-ups below, so they are compared on identical
    // shade data.
    p.rayresult.shadeData = c.sd;
    auto* f = static_cast<TextureFloatInterface*>(w.plugin->getInterface(EXT_TEXTURE_FLOAT));
    // Asserted, since the next line calls through the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->getTexFloat(p), c.value, 1e-6f);
    expectColor(g.color()->getTexColor(p), AColor(c.value, c.value, c.value, 1));
    expectColor(v.color()->getTexColor(p), c.vertex);
  }
}

TEST(XSILookupTest, BoundsAndInterfaces) {
  StandaloneRig rig;
  const Params params = {{"factor", F(2)}, {"weight_min", F(-0.5)}, {"weight_max", F(3)}};
  TextureRig::Texture& w = rig.make(xsiLibrary(), "TexXSIWeightmapLookup", params);
  TextureRig::Texture& g = rig.make(xsiLibrary(), "TexXSIWeightmapColorLookup", params);
  TextureRig::Texture& v = rig.make(xsiLibrary(), "TexXSIVertexColorLookup", params);
  rig.begin();
  auto* f = static_cast<TextureFloatInterface*>(w.plugin->getInterface(EXT_TEXTURE_FLOAT));
  float lo = 0, hi = 0;
  f->getTexFloatBounds(lo, hi);
  // Exact comparison holds because the products have no rounding: -0.5 * 2 = -1 and 3 * 2 = 6.
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 6.0f);
  AColor l, h;
  g.color()->getTexColorBounds(l, h);
  expectColor(l, AColor(-1, -1, -1, 1));
  expectColor(h, AColor(6, 6, 6, 1));
  // The vertex colour's bounds stay 0 to 1 although the factor is 2, in line with its value, which
  // the factor does not touch either.
  v.color()->getTexColorBounds(l, h);
  expectColor(l, AColor(0, 0, 0, 1));
  expectColor(h, AColor(1, 1, 1, 1));
  // The float texture must refuse the colour interface and the two colour textures the float one,
  // so that a host asking for the wrong kind gets null.
  EXPECT_EQ(w.plugin->getInterface(EXT_TEXTURE), nullptr);
  for (TextureRig::Texture* t : {&g, &v}) {
    EXPECT_EQ(t->plugin->getInterface(EXT_TEXTURE_FLOAT), nullptr);
    // Both sides are compared as PluginBase pointers, since addresses of different base parts of
    // one object can differ.
    EXPECT_EQ(t->color()->getPlugin(), static_cast<PluginBase*>(t->plugin));
    EXPECT_EQ(t->color()->getTexBump(rig.at(0.5f, 0.5f)).x, 0.0f);
  }
}

}  // namespace
