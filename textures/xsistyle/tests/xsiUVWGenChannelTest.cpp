// xsiUVWGenChannel through the built library: the XSI stage on the offset
// (wrap, crop, coverage, alternate tiles, remap, the flags' bit rule), the
// raw transform's sources (surface channel, hair strand colour, identity,
// the `uvwgen` input, a chain that comes back round), the initial transform
// before the stage, the matrix passed unchanged, the cache and the channel
// handed on by queryChannel.
#include "framework/HairInterfaces.h"
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskRayServer.h"
#include "textures/framework/tests/RecordingChannelQuery.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace textest;

namespace {

// A surface whose every channel has the uvw `uvw` and the matrix 2 I; it
// records the channels asked.
class ChannelSurface : public TeskShadeData, public MappedSurface {
public:
  explicit ChannelSurface(const Vector& uvw = Vector(0, 0, 0)) : uvw(uvw) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  Transform getLocalUVWTransform(const TeskContext&, int channel) override {
    asked.push_back(channel);
    return Transform(Matrix(2.0f), uvw);
  }
  Vector uvw;
  std::vector<int> asked;
};

// Hair shade data: a strand colour at every hit, and a mapped channel that
// a hair hit must not read.
class HairSurface : public ChannelSurface, public TeskMayaHairDataInterface {
public:
  explicit HairSurface(const Color& c) : ChannelSurface(Vector(0.9f, 0.9f, 0.9f)), color(c) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MAYA_HAIR_DATA) return static_cast<TeskMayaHairDataInterface*>(this);
    return ChannelSurface::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  Color getColor(const TeskContext&) override { return color; }
  Color getIncandescence(const TeskContext&) override { return Color(0.0f); }
  Color getTransparency(const TeskContext&) override { return Color(0.0f); }
  void getHairData(const TeskContext&, MayaHairRecord&) override {}
  Color color;
};

// A hit primitive that only reports its type.
struct TypedPrimitive : GenericPrimitive {
  explicit TypedPrimitive(int type) : type(type) {}
  int getRecordSize() const override { return int(sizeof(*this)); }
  Vector getGNormal(const RayRecord&) const override { return Vector(0, 0, 1); }
  int intersect(RayRecord&) override { return 0; }
  int getType() const override { return type; }
  int type;
};

struct XSIRig : TextureRig {
  UVWGenInterface* make(const Params& params = {}) {
    last = &TextureRig::make(xsiLibrary(), "xsiUVWGenChannel", params);
    return last->plugin ? uvwGenOf(last->plugin) : nullptr;
  }
  // The uvw at a new shading point on `data` (hit primitive `primitive`).
  Vector at(UVWGenInterface* gen, TeskShadeData* data, bool& valid, GenericPrimitive* primitive = nullptr) {
    TeskContext& c = next();
    c.rayresult.shadeData = data;
    c.rayresult.hitPrimitive = primitive;
    valid = true;
    return gen->getUVW(c, &valid);
  }
  Texture* last = nullptr;
};

// The XSI stage on a surface offset, one case a row.
TEST(xsiUVWGenChannel, XSIStageOnTheOffset) {
  struct Case {
    const char* label;
    Params params;
    Vector in, out;
    bool valid;
  } cases[] = {
      {"no flags: the fraction on every axis", {}, Vector(2.25f, -0.75f, 3.5f), Vector(0.25f, 0.25f, 0.5f), true},
      {"u_alternate: tile 0 mirrored", {{"u_alternate", I(1)}}, Vector(0.25f, 0.25f, 0), Vector(0.75f, 0.25f, 0), true},
      {"u_alternate: tile 1 kept", {{"u_alternate", I(1)}}, Vector(1.25f, 0.25f, 0), Vector(0.25f, 0.25f, 0), true},
      {"u_alternate: tile -1 kept", {{"u_alternate", I(1)}}, Vector(-0.75f, 0, 0), Vector(0.25f, 0, 0), true},
      {"v_alternate: tile 2 mirrored", {{"v_alternate", I(1)}}, Vector(0.25f, 2.25f, 0), Vector(0.25f, 0.75f, 0), true},
      {"alternate flags leave w alone",
       {{"u_alternate", I(1)}, {"v_alternate", I(1)}},
       Vector(0.25f, 0.25f, 0.25f),
       Vector(0.75f, 0.75f, 0.25f),
       true},
      {"crop outside, default remap: remapped, invalid", {{"crop_u", I(1)}}, Vector(1.5f, 0.25f, 0),
       Vector(1.5f, 0.25f, 0), false},
      {"crop outside, remap max 0.5: remapped, valid",
       {{"crop_u", I(1)}, {"x_remapMax", F(0.5)}},
       Vector(1.5f, 0.25f, 0),
       Vector(0.75f, 0.25f, 0),
       true},
      {"crop outside skips coverage and alternate",
       {{"crop_u", I(1)}, {"x_remapMax", F(0.5)}, {"u_alternate", I(1)}, {"coverage", V(2, 2, 2)}},
       Vector(1.5f, 3.25f, 0),
       Vector(0.75f, 3.25f, 0),
       true},
      {"crop inside: the usual stage", {{"crop_u", I(1)}}, Vector(0.25f, 1.25f, 0), Vector(0.25f, 0.25f, 0), true},
      {"crop_w without wrap_w: outside", {{"crop_w", I(1)}}, Vector(0, 0, 1.5f), Vector(0, 0, 1.5f), false},
      {"wrap_w wraps the third coordinate into the crop",
       {{"crop_w", I(1)}, {"wrap_w", I(1)}},
       Vector(0, 0, 1.5f),
       Vector(0, 0, 0.5f),
       true},
      {"wrap_u 2 wraps v, and mirrors nothing",
       {{"wrap_u", I(2)}, {"crop_v", I(1)}},
       Vector(1.25f, 2.25f, 0),
       Vector(0.25f, 0.25f, 0),
       true},
      {"without it v stays outside the crop", {{"crop_v", I(1)}}, Vector(1.25f, 2.25f, 0), Vector(1.25f, 2.25f, 0),
       false},
      {"coverage scales before the fraction", {{"coverage", V(2, 1, 1)}}, Vector(0.75f, 0.25f, 0),
       Vector(0.5f, 0.25f, 0), true},
      {"remap into [0.2, 0.6]",
       {{"x_remapMin", F(0.2)}, {"x_remapMax", F(0.6)}},
       Vector(0.5f, 0, 0),
       Vector(0.4f, 0, 0),
       true},
      {"remap past 1 under crop: invalid",
       {{"crop_u", I(1)}, {"x_remapMax", F(2)}},
       Vector(0.75f, 0, 0),
       Vector(1.5f, 0, 0),
       false},
      {"channel_type 1 as 0", {{"channel_type", I(1)}}, Vector(2.25f, 0.5f, 0), Vector(0.25f, 0.5f, 0), true},
      {"initial transform before the stage",
       {{"uvw_transform", XF(Transform(Matrix::identity(), Vector(0.5f, 0, 0)))}, {"crop_u", I(1)}},
       Vector(0.25f, 0, 0),
       Vector(0.75f, 0, 0),
       true},
      {"tex_transform and duvw_scale change nothing",
       {{"tex_transform", XF(Transform(Matrix(3.0f), Vector(0.1f, 0, 0)))}, {"duvw_scale", F(4)}, {"wrap_mode", I(1)}},
       Vector(0.25f, 0.5f, 0),
       Vector(0.25f, 0.5f, 0),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    XSIRig rig;
    UVWGenInterface* gen = rig.make(c.params);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    ChannelSurface surface(c.in);
    bool valid = !c.valid;
    expectUVW(rig.at(gen, &surface, valid), c.out, 1e-6f);
    EXPECT_EQ(valid, c.valid);
  }
}

// The matrix passes the stage unchanged; getUVW follows it away from the
// point the transform was made for; the surface is asked for `uvw_channel`.
TEST(xsiUVWGenChannel, MatrixUnchangedAndChannelAsked) {
  for (int channel : {1, 0, 4}) {
    SCOPED_TRACE(channel);
    XSIRig rig;
    UVWGenInterface* gen = rig.make({{"uvw_channel", I(channel)}, {"u_alternate", I(1)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    ChannelSurface surface(Vector(0.25f, 0.5f, 0));
    TeskContext& c = rig.next();
    c.rayresult.shadeData = &surface;
    c.referencePoint = TracePoint(1, 1, 1);
    c.currentPoint = TracePoint(1.1, 1, 1);
    bool valid = false;
    const Transform t = gen->getUVWTransform(c, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(t.m, Matrix(2.0f));
    expectUVW(t.offs, Vector(0.75f, 0.5f, 0), 1e-6f);
    expectUVW(gen->getUVW(c, &valid), Vector(0.95f, 0.5f, 0), 1e-5f);
    ASSERT_FALSE(surface.asked.empty());
    EXPECT_EQ(surface.asked.back(), channel);
  }
}

// On a hair segment (static 2336, moving 4128) the strand's colour is the
// uvw, with a zero matrix; hair without hair data gives the identity; any
// other primitive reads the surface channel.
TEST(xsiUVWGenChannel, HairHitsUseTheStrandColour) {
  struct Case {
    const char* label;
    int type;
    bool hairData;
    Vector uvw;
    bool zeroMatrix;
  } cases[] = {
      {"static hair segment", 2336, true, Vector(0.2f, 0.4f, 0.6f), true},
      {"moving hair segment", 4128, true, Vector(0.2f, 0.4f, 0.6f), true},
      {"hair segment without hair data", 2336, false, Vector(0, 0, 0), false},
      {"a triangle", 256, true, Vector(0.9f, 0.9f, 0.9f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    XSIRig rig;
    UVWGenInterface* gen = rig.make();
    ASSERT_NE(gen, nullptr);
    rig.begin();
    HairSurface hair(Color(0.2f, 0.4f, 0.6f));
    TeskShadeData* data = c.hairData ? static_cast<TeskShadeData*>(&hair) : nullptr;
    TypedPrimitive primitive(c.type);
    bool valid = false;
    expectUVW(rig.at(gen, data, valid, &primitive), c.uvw, 1e-6f);
    EXPECT_TRUE(valid);
    const Transform t = gen->getUVWTransform(rig.rc, &valid);
    EXPECT_EQ(t.m, c.zeroMatrix ? Matrix::zero() : c.hairData ? Matrix(2.0f) : Matrix::identity());
    if (c.type != 256) EXPECT_TRUE(hair.asked.empty()) << "a hair hit read the map channel";
  }
}

// With `uvwgen` the input generator's transform is the raw transform, this
// generator's initial transform and stage follow.
TEST(xsiUVWGenChannel, InputGeneratorDecides) {
  XSIRig rig;
  UVWGenInterface* inner = rig.make({{"uvw_channel", I(3)}});
  Plugin* innerPlugin = rig.last->plugin;
  UVWGenInterface* outer =
      rig.make({{"uvwgen", P(innerPlugin)}, {"uvw_channel", I(7)},
                {"uvw_transform", XF(Transform(Matrix(2.0f), Vector(0, 0, 0)))}});
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(outer, nullptr);
  rig.begin();
  ChannelSurface surface(Vector(1.375f, 0.25f, 0));
  bool valid = false;
  // inner: fraction 0.375; outer: 2 x 0.375 = 0.75.
  expectUVW(rig.at(outer, &surface, valid), Vector(0.75f, 0.5f, 0), 1e-6f);
  EXPECT_TRUE(valid);
  ASSERT_FALSE(surface.asked.empty());
  EXPECT_EQ(surface.asked.back(), 3);
  const Transform t = outer->getUVWTransform(rig.rc, &valid);
  EXPECT_EQ(t.m, Matrix(4.0f));
}

// A `uvwgen` chain back to the generator itself is cut: the point is
// flagged invalid and nothing recurses without end.
TEST(xsiUVWGenChannel, ChainBackToItselfIsCut) {
  XSIRig rig;
  UVWGenInterface* a = rig.make();
  Plugin* pa = rig.last->plugin;
  UVWGenInterface* b = rig.make({{"uvwgen", P(pa)}});
  Plugin* pb = rig.last->plugin;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  rig.textures.front().set("uvwgen", P(pb));
  rig.begin();
  ChannelSurface surface(Vector(0.25f, 0.25f, 0));
  bool valid = true;
  rig.at(a, &surface, valid);
  EXPECT_FALSE(valid);
  EXPECT_TRUE(surface.asked.empty());
}

// The transform is cached per shading point; a context that asks for no
// uvw caching (the lights' texture look-ups move the point under one stamp)
// gets its own point's transform.
TEST(xsiUVWGenChannel, CachePerShadingPointUnlessBypassed) {
  XSIRig rig;
  UVWGenInterface* gen = rig.make();
  ASSERT_NE(gen, nullptr);
  rig.begin();
  ChannelSurface first(Vector(0.25f, 0, 0)), second(Vector(0.5f, 0, 0));
  bool valid = false;
  TeskContext& c = rig.next();
  c.rayresult.shadeData = &first;
  expectUVW(gen->getUVW(c, &valid), Vector(0.25f, 0, 0), 1e-6f);
  c.rayresult.shadeData = &second;
  expectUVW(gen->getUVW(c, &valid), Vector(0.25f, 0, 0), 1e-6f);
  c.rayFlags |= rayFlagNoUVWCache;
  expectUVW(gen->getUVW(c, &valid), Vector(0.5f, 0, 0), 1e-6f);
  c.rayFlags = 0;
  expectUVW(gen->getUVW(rig.next(), &valid), Vector(0.5f, 0, 0), 1e-6f);
}

// queryChannel hands `uvw_channel` on with the other arguments unchanged.
TEST(xsiUVWGenChannel, QueryChannelHandsItsChannelOn) {
  for (int channel : {1, 0, 5}) {
    SCOPED_TRACE(channel);
    XSIRig rig;
    UVWGenInterface* gen = rig.make({{"uvw_channel", I(channel)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    RecordingChannelQuery q;
    EXPECT_EQ(gen->queryChannel(7, &q, -2, int64_t(1) << 40), RecordingChannelQuery::answerBase + channel);
    ASSERT_EQ(q.calls.size(), 1u);
    EXPECT_EQ(q.calls[0], (std::vector<int64_t>{7, channel, -2, int64_t(1) << 40}));
    EXPECT_EQ(gen->queryChannel(7, nullptr, -2, 3), 0);
  }
}

}  // namespace
