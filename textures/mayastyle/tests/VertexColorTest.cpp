// The vertex-colour textures loaded from the library, on a hit the test
// sets (face, barycentric weights, shade data of its own): the weighted
// corner colours and alphas, every kind of bad index against its list, the
// float texture of the colourless part and both kinds of bounds, the
// default colour that fills that part (and the inputs left unconnected),
// a map channel read as a colour, and a named colour set through the
// shade data's colour-set interface.
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "framework/VertexColorSetInterface.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace textest;

namespace {

// Packs the colours in order, so a value in a "faces" list is the position of its colour here. The
// alphas of floatList pair up with them by that same position.
TeskParamValue colorList(const std::vector<Color>& cs) {
  std::vector<TeskParamValue> items;
  for (const Color& c : cs) items.push_back(TeskParamValue::ofColor(c));
  return TeskParamValue::ofList(items);
}
TeskParamValue floatList(const std::vector<float>& fs) {
  std::vector<TeskParamValue> items;
  for (float f : fs) items.push_back(F(f));
  return TeskParamValue::ofList(items);
}
// Used for "faces", a flat list of corner indices, three to a face: face f starts at item 3 f.
// Values go in unchecked, so the tests can pass negative and too large indices.
TeskParamValue intList(const std::vector<int>& is) {
  std::vector<TeskParamValue> items;
  for (int i : is) items.push_back(I(i));
  return TeskParamValue::ofList(items);
}

// Shade data answering MappedSurface with one channel's uvw and weight.
struct Surface : TeskShadeData, MappedSurface {
  // With `mapped` off the same object acts as shade data without the interface. It answers null
  // for colour sets either way, which the TexVertexColorDirect test relies on.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAPPED_SURFACE && mapped ? static_cast<MappedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  // The channel's value travels as the offset of the transform. Other channels answer zero, so a
  // texture that asks for the wrong channel comes out black and fails the comparison.
  Transform getLocalUVWTransform(const TeskContext&, int c) override {
    return Transform(Matrix::identity(), c == channel ? uvw : Vector(0, 0, 0));
  }
  float getChannelScalar(const TeskContext&, int c) override { return c == channel ? weight : 0.0f; }
  bool mapped = true;
  // Must equal the channelIndex the nodes are given.
  int channel = 2;
  Vector uvw;
  float weight = 0;
};

// One component each, so a weighted sum shows each corner's share: weights 0.2, 0.3, 0.5 over red,
// green, blue give (0.2, 0.3, 0.5).
const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);

// Sets only the face and the weights, one for each corner in list order. The weights are taken as
// given, so a caller passes three that add up to 1.
void hit(TeskContext& rc, int face, float w0, float w1, float w2) {
  rc.rayresult.faceIndex = face;
  rc.rayresult.bary = Vector(w0, w1, w2);
}

}  // namespace

TEST(TexMeshVertexColor, CornersWeightsAndBadIndices) {
  NodeRig rig;
  // Face 0: corners 0, 1, 2 all valid; face 1: corner 7 past the colours,
  // corner 3 past the alphas; face 2: a negative index; face 3: only two
  // corners in the list.
  TextureRig::Texture& t = rig.node("TexMeshVertexColor", {{"colors", colorList({red, green, blue, Color(1, 1, 0)})},
                                                            {"alphas", floatList({0.5f, 0.25f, 1.0f})},
                                                            {"faces", intList({0, 1, 2, 7, 3, 0, -4, 1, 2, 0, 1})}});
  rig.begin();
  // The same plug-in answers as a colour and, through this interface, as a float: the summed
  // weight of the hit's corners that have no colour.
  auto* mask = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
  ASSERT_NE(mask, nullptr);
  struct Case {
    const char* label;
    int face;
    float w0, w1, w2;
    AColor color;
    float missing;
  };
  // Face 1 has corners 7, 3, 0. Corner 7 has no colour and adds black with alpha 1 at 0.2; corner
  // 3 is yellow at 0.3, its alpha past the list and so 1; corner 0 is red at 0.5 with alpha 0.5.
  // That gives red 0.3 + 0.5 = 0.8, green 0.3, alpha 0.2 + 0.3 + 0.25 = 0.75 and a missing weight
  // of 0.2. When the whole face is past the list, all three corners count as missing: opaque black
  // and 1.
  const Case cases[] = {
      {"weights 0.2, 0.3, 0.5 over valid corners", 0, 0.2f, 0.3f, 0.5f,
       AColor(0.2f, 0.3f, 0.5f, 0.2f * 0.5f + 0.3f * 0.25f + 0.5f * 1.0f), 0},
      {"corner past the colours: black, alpha 1, missing", 1, 0.2f, 0.3f, 0.5f,
       AColor(0.3f + 0.5f, 0.3f, 0, 0.2f + 0.3f + 0.5f * 0.5f), 0.2f},
      {"negative index", 2, 0.5f, 0.25f, 0.25f, AColor(0, 0.25f, 0.25f, 0.5f + 0.25f * 0.25f + 0.25f), 0.5f},
      {"corner past the list's end", 3, 0.25f, 0.25f, 0.5f, AColor(0.25f, 0.25f, 0, 0.25f * 0.5f + 0.25f * 0.25f + 0.5f),
       0.5f},
      {"face past the list", 9, 0.2f, 0.3f, 0.5f, AColor(0, 0, 0, 1), 1},
      {"negative face", -1, 0.2f, 0.3f, 0.5f, AColor(0, 0, 0, 1), 1},
      {"a face whose 3 f wraps in 32 bits", 0x7fffffff, 0.2f, 0.3f, 0.5f, AColor(0, 0, 0, 1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskContext& rc = rig.next();
    hit(rc, c.face, c.w0, c.w1, c.w2);
    expectColor(t.color()->getTexColor(rc), c.color);
    EXPECT_NEAR(mask->getTexFloat(rc), c.missing, 1e-6);
  }
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  // Colours of indices 0, 1, 2, 7 (black), 3, -4 (black); alphas 0.5, 0.25, 1 and 1.
  expectColor(lo, AColor(0, 0, 0, 0.25f));
  expectColor(hi, AColor(1, 1, 1, 1));
  // Starting from -1, which is neither expected bound, a call that leaves them unwritten fails.
  float flo = -1, fhi = -1;
  mask->getTexFloatBounds(flo, fhi);
  EXPECT_EQ(flo, 0);
  EXPECT_EQ(fhi, 1);
}

TEST(TexMeshVertexColor, EmptyAndCompleteLists) {
  NodeRig rig;
  TextureRig::Texture& empty = rig.node("TexMeshVertexColor");
  // All three corners name index 0 of a colour list that is empty, so each of them is missing.
  TextureRig::Texture& noColors = rig.node("TexMeshVertexColor", {{"faces", intList({0, 0, 0})}});
  TextureRig::Texture& full =
      rig.node("TexMeshVertexColor", {{"colors", colorList({red, green})}, {"faces", intList({0, 1, 1})}});
  rig.begin();
  struct Case {
    const char* label;
    TextureRig::Texture* t;
    AColor lo, hi;
    float maskHi;
    AColor at;
  };
  // The first two nodes look alike at a hit, opaque black; the mask's upper bound tells them
  // apart, 1 only where a listed corner lacks its colour. In the last, corners 0, 1, 1 give red
  // 0.2 and green 0.3 + 0.5 = 0.8, with alpha 1 because no alphas are set.
  const Case cases[] = {
      {"empty lists", &empty, AColor(0, 0, 0, 1), AColor(0, 0, 0, 1), 0, AColor(0, 0, 0, 1)},
      {"corners without colours", &noColors, AColor(0, 0, 0, 1), AColor(0, 0, 0, 1), 1, AColor(0, 0, 0, 1)},
      {"every corner coloured", &full, AColor(0, 0, 0, 1), AColor(1, 1, 0, 1), 0, AColor(0.2f, 0.8f, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AColor lo, hi;
    c.t->color()->getTexColorBounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
    auto* mask = static_cast<TextureFloatInterface*>(c.t->plugin->getInterface(EXT_TEXTURE_FLOAT));
    float flo = -1, fhi = -1;
    mask->getTexFloatBounds(flo, fhi);
    EXPECT_EQ(flo, 0);
    EXPECT_EQ(fhi, c.maskHi);
    TeskContext& rc = rig.next();
    hit(rc, 0, 0.2f, 0.3f, 0.5f);
    expectColor(c.t->color()->getTexColor(rc), c.at);
  }
  // frameEnd lets the lists go; the next frame reads them again.
  rig.end();
  rig.begin();
  TeskContext& rc = rig.next();
  hit(rc, 0, 0.2f, 0.3f, 0.5f);
  expectColor(full.color()->getTexColor(rc), AColor(0.2f, 0.8f, 0, 1));
}

TEST(TexMeshVertexColorWithDefault, FillsTheColourlessPart) {
  NodeRig rig;
  Source fill;
  fill.set(AColor(0, 0, 1, 1));
  // Index 5 is past the two colours, so the third corner supplies the mask that the nodes below
  // fill.
  TextureRig::Texture& vc =
      rig.node("TexMeshVertexColor", {{"colors", colorList({red, green})}, {"faces", intList({0, 1, 5})}});
  TextureRig::Texture& filled =
      rig.node("TexMeshVertexColorWithDefault", {{"vertex_color", P(vc.plugin)}, {"default_color", P(&fill)}});
  TextureRig::Texture& noDefault = rig.node("TexMeshVertexColorWithDefault", {{"vertex_color", P(vc.plugin)}});
  TextureRig::Texture& nothing = rig.node("TexMeshVertexColorWithDefault", {{"default_color", P(&fill)}});
  Source plain;  // a colour without a float part: no mask
  plain.set(AColor(0.5f, 0.5f, 0.5f, 1));
  TextureRig::Texture& maskless =
      rig.node("TexMeshVertexColorWithDefault", {{"vertex_color", P(&plain)}, {"default_color", P(&fill)}});
  rig.begin();
  struct Case {
    const char* label;
    TextureRig::Texture* t;
    AColor at, lo, hi;
  };
  // Corner 2 (weight 0.5) has no colour: alpha 1 there, half the default added.
  const Case cases[] = {
      {"half the default fills the colourless corner", &filled, AColor(0.2f, 0.3f, 0.5f, 1.5f), AColor(0, 0, 0, 1),
       AColor(1, 1, 1, 2)},
      {"no default: the vertex colour alone", &noDefault, AColor(0.2f, 0.3f, 0, 1), AColor(0, 0, 0, 1),
       AColor(1, 1, 0, 1)},
      {"no vertex colour: opaque black", &nothing, AColor(0, 0, 0, 1), AColor(0, 0, 0, 1), AColor(0, 0, 0, 1)},
      {"a vertex colour without a mask", &maskless, AColor(0.5f, 0.5f, 0.5f, 1), AColor(0.5f, 0.5f, 0.5f, 1),
       AColor(0.5f, 0.5f, 0.5f, 1)},
  };
  // The result is vertex colour plus mask times default: (0.2, 0.3, 0, 1) + 0.5 * (0, 0, 1, 1) =
  // (0.2, 0.3, 0.5, 1.5). Alpha is added like the colours and not clamped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskContext& rc = rig.next();
    hit(rc, 0, 0.2f, 0.3f, 0.5f);
    expectColor(c.t->color()->getTexColor(rc), c.at);
    AColor lo, hi;
    // The upper bound takes the mask at its highest, 1: (1, 1, 0, 1) + (0, 0, 1, 1) = (1, 1, 1,
    // 2). The lower takes it at 0, which leaves the vertex colour's own.
    c.t->color()->getTexColorBounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
  }
  // Disconnected in a later frame: the mask of the earlier frame is not kept.
  filled.tesk()->setParameter(new TeskPluginParameter("vertex_color", TeskParamValue()));
  // The changed input counts from the new frame on. A mask of 0.5 left over from before would
  // still add half the blue default, giving blue 0.5 and alpha 1.5 instead of opaque black.
  rig.frame();
  TeskContext& rc = rig.next();
  hit(rc, 0, 0.2f, 0.3f, 0.5f);
  expectColor(filled.color()->getTexColor(rc), AColor(0, 0, 0, 1));
}

TEST(TexMeshVertexColorChannel, ReadsTheMapChannel) {
  NodeRig rig;
  Source fill;
  fill.set(AColor(0, 0, 1, 1));
  TextureRig::Texture& t = rig.node("TexMeshVertexColorChannel", {{"channelIndex", I(2)}, {"default_color", P(&fill)}});
  TextureRig::Texture& bare = rig.node("TexMeshVertexColorChannel", {{"channelIndex", I(2)}});
  rig.begin();
  Surface surface;
  // Blue is zero here, so any blue in a result comes from the default colour.
  surface.uvw = Vector(0.25f, 0.5f, 0);
  struct Case {
    const char* label;
    TextureRig::Texture* t;
    bool mapped;
    float weight;
    AColor expected;
  };
  // In the third case (0.25, 0.5, 0) with alpha 1 gains 0.5 * (0, 0, 1, 1), which makes blue 0.5
  // and alpha 1.5. Without a default the weight has nothing to scale and changes nothing.
  const Case cases[] = {
      {"no MappedSurface", &t, false, 0, AColor(0, 0, 0, 1)},
      {"the channel's uvw, weight 0", &t, true, 0, AColor(0.25f, 0.5f, 0, 1)},
      {"plus the weighted default", &t, true, 0.5f, AColor(0.25f, 0.5f, 0.5f, 1.5f)},
      {"weight without a default", &bare, true, 0.5f, AColor(0.25f, 0.5f, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    surface.mapped = c.mapped;
    surface.weight = c.weight;
    TeskContext& rc = rig.next();
    rc.rayresult.shadeData = &surface;
    expectColor(c.t->color()->getTexColor(rc), c.expected);
  }
  // Also drops the pointer to `surface`, which is destroyed before the rig.
  rig.rc.rayresult.shadeData = nullptr;
  expectColor(t.color()->getTexColor(rig.next()), AColor(0, 0, 0, 1));
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  // The channel's values are known only at a hit, so the bounds are this fixed wide range,
  // whatever the default colour's own bounds are.
  expectColor(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f));
  expectColor(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f));
}

namespace {

// Shade data with one named colour set; other names answer weight 1.
struct ColorSets : TeskShadeData, VertexColorSetInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_VERTEX_COLOR_SET ? static_cast<VertexColorSetInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  // Writes `weight` only for a set it lacks. For "paint" it stays as the caller passed it, so the
  // expected colour without any default also checks that the texture starts it at 0.
  AColor getVertexColor(const TeskContext&, const char* name, float& weight) override {
    asked = name ? name : "(null)";
    if (name && asked == "paint") return AColor(0.25f, 0.5f, 0.75f, 1);
    weight = 1;
    return AColor(0, 0, 0, 1);
  }
  // The name last asked for; "(null)" records a null pointer, and empty means no question since
  // the last clear.
  std::string asked;
};

}  // namespace

TEST(TexVertexColorDirect, ReadsTheNamedSet) {
  NodeRig rig;
  Source fill;
  fill.set(AColor(0, 0.5f, 0, 1));
  TextureRig::Texture& paint =
      rig.node("TexVertexColorDirect", {{"color_set_name", TeskParamValue::ofText("paint")}, {"default_color", P(&fill)}});
  TextureRig::Texture& other =
      rig.node("TexVertexColorDirect", {{"color_set_name", TeskParamValue::ofText("dirt")}, {"default_color", P(&fill)}});
  TextureRig::Texture& unnamed = rig.node("TexVertexColorDirect");
  rig.begin();
  ColorSets sets;
  Surface plain;  // shade data without colour sets
  struct Case {
    const char* label;
    TextureRig::Texture* t;
    TeskShadeData* data;
    AColor expected;
    const char* asked;
  };
  // For "dirt" the answer is opaque black with weight 1, so the whole default is added: (0, 0, 0,
  // 1) + (0, 0.5, 0, 1) = (0, 0.5, 0, 2).
  const Case cases[] = {
      {"the named set", &paint, &sets, AColor(0.25f, 0.5f, 0.75f, 1), "paint"},
      {"a set the hit lacks: the default fills all", &other, &sets, AColor(0, 0.5f, 0, 2), "dirt"},
      {"no name asks with null", &unnamed, &sets, AColor(0, 0, 0, 1), "(null)"},
      {"shade data without sets", &paint, &plain, AColor(0, 0, 0, 1), ""},
      {"no shade data", &paint, nullptr, AColor(0, 0, 0, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared before each evaluation; otherwise the cases that expect no question would see the
    // name from an earlier one.
    sets.asked.clear();
    TeskContext& rc = rig.next();
    rc.rayresult.shadeData = c.data;
    AColor got = c.t->color()->getTexColor(rc);
    if (c.t == &unnamed) got.alpha = std::min(got.alpha, 1.0f);  // its default texture may add its alpha
    expectColor(got, c.expected);
    EXPECT_EQ(sets.asked, c.asked);
  }
  rig.rc.rayresult.shadeData = nullptr;
  AColor lo, hi;
  paint.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f));
  expectColor(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f));
}
