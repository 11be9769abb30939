// The switch textures through the built tesk_TexSwitch.so: the library and
// its six descriptors, paramdump's listings, and one case table per
// behaviour over test nodes (tesk_SettingsTestPlugins) and shade data that
// reports a node identifier.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/framework/tests/TextureRig.h"
#include "textures/standalone/tests/ShadedObject.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include "platform/core/TeskTextureMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;
using namespace textest;

namespace {

LoadedLibrary& switchLibrary() { return standaloneLibrary("TexSwitch"); }
// Supplies TexFloat, which serves below as a proper input for the float switch and as an input of
// the wrong kind for the matrix and transform switches.
LoadedLibrary& multiLibrary() { return standaloneLibrary("TexMulti"); }

TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }

TEST(TexSwitchLibrary, NameDescriptionAndDescriptorsInEnumerationOrder) {
  LoadedLibrary& lib = switchLibrary();
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* d = lib.libDesc();
  EXPECT_STREQ(d->getName(), "SwitchTextures");
  EXPECT_STREQ(d->getDescription(),
               "Textures that switch their output between different values based on the object being shaded");
  // The value column is the interface that sets one switch apart from the others; EXT_TESK_PLUGIN
  // is common to all six and is checked separately in the loop.
  struct Expected {
    const char* type;
    int id;
    PluginInterfaceId value;
  };
  // Newest first: each descriptor joins the head of the list.
  const Expected expected[] = {{"UVWGenSwitch", 2011120246, EXT_UVWGEN},
                               {"TexSwitchInt", 2009100803, EXT_TEXTURE_INT},
                               {"TexSwitchTransform", 2010100106, EXT_TEXTURE_TRANSFORM},
                               {"TexSwitchMatrix", 2010100105, EXT_TEXTURE_MATRIX},
                               {"TexSwitchFloat", 2009100802, EXT_TEXTURE_FLOAT},
                               {"TexSwitch", 2009100801, EXT_TEXTURE}};
  CollectingEnumerator all;
  EXPECT_EQ(d->enumPluginDescs(&all), int(std::size(expected)));
  const std::vector<PluginDesc*>& descs = all.descs;
  // Has to stop the test on a mismatch, because the loop below indexes expected with positions
  // taken from descs.
  ASSERT_EQ(descs.size(), std::size(expected));
  for (size_t i = 0; i < descs.size(); i++) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_STREQ(descs[i]->getName(), expected[i].type);
    EXPECT_EQ(descs[i]->getPluginID(), expected[i].id);
    EXPECT_TRUE(descs[i]->supportsInterface(expected[i].value));
    EXPECT_TRUE(descs[i]->supportsInterface(EXT_TESK_PLUGIN));
  }
}

// The element kind of a plug-in list does not show in a listing, so the textures line reads the
// same for four of the switches and only default_texture tells them apart.
TEST(TexSwitchLibrary, ParamdumpListings) {
  expectParamdumpListing("TexSwitch", {"nodes: plugin, unlimited list", "textures: plugin, unlimited list",
                                       "default_texture: acolor texture"});
  expectParamdumpListing("TexSwitchFloat", {"nodes: plugin, unlimited list", "textures: plugin, unlimited list",
                                            "default_texture: float texture"});
  expectParamdumpListing("TexSwitchMatrix", {"nodes: plugin, unlimited list", "textures: plugin, unlimited list",
                                             "default_texture: matrix texture"});
  expectParamdumpListing("TexSwitchTransform", {"nodes: plugin, unlimited list", "textures: plugin, unlimited list",
                                                "default_texture: transform texture"});
  expectParamdumpListing("TexSwitchInt", {"nodes: plugin, unlimited list", "values: integer, unlimited list",
                                          "default: integer = 0"});
  expectParamdumpListing("UVWGenSwitch",
                         {"nodes: plugin, unlimited list", "uvwgens: plugin, unlimited list", "default: plugin"});
}

// Three nodes A, B, C (render ids 30, 10, 20), a node-less EXT_GEOM_GEN
// plug-in, colour textures red, green, blue and a grey default.
struct SwitchRig : TextureRig {
  // The identifiers 30, 10, 20 are out of order on purpose of the search: a table left in list
  // order would not be sorted, and the binary search could miss its entries.
  SwitchRig() {
    nodeA = node(30), nodeB = node(10), nodeC = node(20);
    notANode = make(testNodes(), "TestNotANode").plugin;
    red = colour(1, 0, 0), green = colour(0, 1, 0), blue = colour(0, 0, 1), grey = colour(0.5f, 0.5f, 0.5f);
  }
  PluginBase* node(int id) { return make(testNodes(), "TestNode", {{"render_id", I(id)}}).plugin; }
  // Minimum and maximum both equal the colour, so each texture's bounds are a single point and the
  // folded bounds follow directly from which inputs were taken in.
  PluginBase* colour(float r, float g, float b) {
    return make("TestCommonTexture", {{"raw_color", C(r, g, b)}, {"raw_min", AC(r, g, b, 1)}, {"raw_max", AC(r, g, b, 1)}})
        .plugin;
  }
  // The context on an object of node id `id` (none: no object).
  TeskContext& on(ShadedObject* object) {
    // Only the pointer is stored, so the ShadedObject must outlive every query made with this
    // context. A null object takes the path in find where there is no shade data.
    TeskContext& c = next();
    c.rayresult.shadeData = object;
    return c;
  }
  PluginBase *nodeA, *nodeB, *nodeC, *notANode, *red, *green, *blue, *grey;
};

AColor rgba(TextureInterface* t, TeskContext& rc) { return t->getTexColor(rc); }

// Covers the pairing, the skipped node, the null entry, the duplicate and the three ways to reach
// the default with one set of lists. Blue belongs to B because both sit at index 2: leaving out
// the non-node drops green at index 1 with it and shifts no later pair.
TEST(TexSwitch, PicksTheInputOfTheShadedObjectsNode) {
  SwitchRig rig;
  // nodes A, notANode, B, C, A(again) against red, green(skipped with its
  // node), blue, the rig's node A as a "texture", and green: C's slot holds
  // a plug-in without EXT_TEXTURE; the second A is a duplicate.
  Plugin* sw = rig.make(switchLibrary(), "TexSwitch",
                        {{"nodes", list({P(rig.nodeA), P(rig.notANode), P(rig.nodeB), P(rig.nodeC), P(rig.nodeA)})},
                         {"textures", list({P(rig.red), P(rig.green), P(rig.blue), P(rig.nodeA), P(rig.green)})},
                         {"default_texture", P(rig.grey)}})
                   .plugin;
  auto* tex = static_cast<TextureInterface*>(sw->getInterface(EXT_TEXTURE));
  ASSERT_NE(tex, nullptr);
  // The table is built here; until then it is empty and has no default either.
  rig.begin();
  // noDefault carries node B's identifier 10, so it would come out blue if its identifier were
  // read. Grey shows that the lookup stopped at the missing default shade data.
  ShadedObject onA(30), onB(10), onC(20), other(99), noDefault(10);
  noDefault.hasDefault = false;
  struct Row {
    const char* what;
    ShadedObject* object;
    AColor expected;
  };
  const Row rows[] = {
      {"node B's texture", &onB, AColor(0, 0, 1, 1)},
      {"an input that is no texture: (0, 0, 0, 1), not the default", &onC, AColor(0, 0, 0, 1)},
      {"an object of no listed node: the default", &other, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"no current object: the default", nullptr, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"an object without the default shade data: the default", &noDefault, AColor(0.5f, 0.5f, 0.5f, 1)},
  };
  // Each row takes a context of its own from on(), so no shade data is carried over from the row
  // before.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    expectColor(rgba(tex, rig.on(r.object)), r.expected);
  }
  // Node A listed twice (red, then green): the quicksort of the pairs (ids
  // 30, 10, 20, 30 once the non-node is left out) ends as 10, 20, 30 (red),
  // 30 (green), and the search meets red first.
  expectColor(rgba(tex, rig.on(&onA)), AColor(1, 0, 0, 1));
  // The bounds: over the table's inputs only (red, blue, green), not the grey default.
  AColor lo, hi;
  // Red (1, 0, 0, 1), blue (0, 0, 1, 1) and green (0, 1, 0, 1) fold to a minimum of (0, 0, 0, 1)
  // and a maximum of (1, 1, 1, 1). Node C's null entry adds nothing.
  tex->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
  // After the frame the table is gone: every object gets the default.
  rig.end();
  // Object B gave blue during the frame, so grey now shows that its entry is gone while the
  // default copied at frameBegin remains.
  expectColor(rgba(tex, rig.on(&onB)), AColor(0.5f, 0.5f, 0.5f, 1));
}

// One texture and no nodes make no pair, since the smaller count decides. The red input therefore
// reaches neither the colour nor the bounds.
TEST(TexSwitch, EmptyNodesGiveTheDefaultAndZeroBounds) {
  SwitchRig rig;
  Plugin* sw = rig.make(switchLibrary(), "TexSwitch", {{"textures", list({P(rig.red)})}, {"default_texture", P(rig.grey)}})
                   .plugin;
  auto* tex = static_cast<TextureInterface*>(sw->getInterface(EXT_TEXTURE));
  rig.begin();
  ShadedObject onA(30);
  expectColor(rgba(tex, rig.on(&onA)), AColor(0.5f, 0.5f, 0.5f, 1));
  AColor lo, hi;
  // Zeros in all four channels, alpha included, come from the branch for no usable input, not from
  // the grey default or the fixed colour with alpha 1.
  tex->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0));
  expectColor(hi, AColor(0, 0, 0, 0));
}

// The pairs (30, 5) and (10, 7) are sorted to (10, 7), (30, 5). For the unlisted 20 the search
// looks at 10, then at 30, runs out of range and returns the default -3.
TEST(TexSwitchInt, FiveAndSevenOnNodesAAndB) {
  SwitchRig rig;
  Plugin* sw = rig.make(switchLibrary(), "TexSwitchInt",
                        {{"nodes", list({P(rig.nodeA), P(rig.nodeB)})}, {"values", list({I(5), I(7)})}, {"default", I(-3)}})
                   .plugin;
  auto* t = static_cast<TextureIntInterface*>(sw->getInterface(EXT_TEXTURE_INT));
  ASSERT_NE(t, nullptr);
  rig.begin();
  ShadedObject onA(30), onB(10), other(20);
  const std::pair<ShadedObject*, int> rows[] = {{&onA, 5}, {&onB, 7}, {&other, -3}, {nullptr, -3}};
  for (const auto& [object, value] : rows) EXPECT_EQ(t->getTexInt(rig.on(object)), value);
}

// Each switch gets at least one input of the wrong kind, to tell its fixed fallback from its
// default; expected values are chosen so that the two differ wherever a default is set.
TEST(TexSwitchFloatMatrixTransform, ValuesFallbacksAndDefaults) {
  SwitchRig rig;
  PluginBase* half = rig.make(multiLibrary(), "TexFloat", {{"input", F(0.5)}}).plugin;
  PluginBase* quarter = rig.make(multiLibrary(), "TexFloat", {{"input", F(0.25)}}).plugin;
  // The diagonal 2, 3, 4 has no entry equal to 1, so a single element is enough to tell this
  // matrix from the identity.
  Matrix diag(Vector(2, 0, 0), Vector(0, 3, 0), Vector(0, 0, 4));
  PluginBase* m = rig.make("TestConstantMatrix", {{"matrix", TeskParamValue::ofMatrix(diag)}}).plugin;
  Plugin* f = rig.make(switchLibrary(), "TexSwitchFloat",
                       {{"nodes", list({P(rig.nodeA), P(rig.nodeB)})}, {"textures", list({P(half), P(rig.red)})},
                        {"default_texture", P(quarter)}})
                  .plugin;
  // No default_texture is given, so a listed node with a wrong input and an unlisted object both
  // end at a null target, by different paths.
  Plugin* mx = rig.make(switchLibrary(), "TexSwitchMatrix",
                        {{"nodes", list({P(rig.nodeA), P(rig.nodeB)})}, {"textures", list({P(m), P(half)})}}).plugin;
  Transform shifted = Transform::identity();
  // The offset alone separates the default from the identity that a null entry gives.
  shifted.offs = Vector(1, 2, 3);
  Plugin* xf = rig.make(switchLibrary(), "TexSwitchTransform",
                        {{"nodes", list({P(rig.nodeA)})}, {"textures", list({P(half)})}, {"default_texture", XF(shifted)}})
                   .plugin;
  rig.begin();
  auto* ft = static_cast<TextureFloatInterface*>(f->getInterface(EXT_TEXTURE_FLOAT));
  auto* mt = static_cast<TextureMatrixInterface*>(mx->getInterface(EXT_TEXTURE_MATRIX));
  auto* tt = static_cast<TextureTransformInterface*>(xf->getInterface(EXT_TEXTURE_TRANSFORM));
  ASSERT_TRUE(ft && mt && tt);
  ShadedObject onA(30), onB(10), other(20);
  EXPECT_FLOAT_EQ(ft->getTexFloat(rig.on(&onA)), 0.5f);
  EXPECT_FLOAT_EQ(ft->getTexFloat(rig.on(&onB)), 0.0f) << "a colour texture in a float slot: 0";
  EXPECT_FLOAT_EQ(ft->getTexFloat(rig.on(&other)), 0.25f);
  float lo, hi;
  // Only node A's 0.5 counts: node B's entry is null and the default 0.25 is left out, so both
  // ends meet at 0.5.
  ft->getTexFloatBounds(lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.5f);
  EXPECT_FLOAT_EQ(hi, 0.5f);
  const Matrix ma = mt->getTexMatrix(rig.on(&onA));
  EXPECT_FLOAT_EQ(ma[1][1], 3);
  const Matrix mb = mt->getTexMatrix(rig.on(&onB));
  EXPECT_FLOAT_EQ(mb[1][1], 1) << "a float texture in a matrix slot: the identity";
  EXPECT_FLOAT_EQ(mt->getTexMatrix(rig.on(&other))[2][2], 1) << "no default: the identity";
  // An offset of 1 here would mean that the default had been used for node A in place of its null
  // entry.
  const Transform ta = tt->getTexTransform(rig.on(&onA));
  EXPECT_FLOAT_EQ(ta.offs.x, 0) << "a float texture in a transform slot: identity, no offset";
  const Transform to = tt->getTexTransform(rig.on(&other));
  EXPECT_FLOAT_EQ(to.offs.y, 2) << "the default";
}

// No default is set, so only node A has a generator. Node B has a null entry and node 20 has none,
// and both must end in the same invalid answer.
TEST(UVWGenSwitch, GeneratorOfTheNodeElseInvalid) {
  SwitchRig rig;
  PluginBase* world = rig.make(worldUVWLibrary(), "TestWorldUVWGen").plugin;
  Plugin* sw = rig.make(switchLibrary(), "UVWGenSwitch",
                        {{"nodes", list({P(rig.nodeA), P(rig.nodeB)})}, {"uvwgens", list({P(world), P(rig.red)})}})
                   .plugin;
  rig.begin();
  auto* g = uvwGenOf(sw);
  ASSERT_NE(g, nullptr);
  ShadedObject onA(30), onB(10), other(20);
  TeskContext& a = rig.on(&onA);
  // All three positions get the same point, so the expected uvw does not depend on which of them
  // the generator reads.
  a.currentPoint = a.referencePoint = a.rayresult.hitPoint = TracePoint(0.25, 0.5, 0);
  // Starts as false so that the later check proves the generator's own write reached the caller
  // through the switch.
  bool valid = false;
  const Vector uvw = g->getUVW(a, &valid);
  EXPECT_TRUE(valid);
  EXPECT_FLOAT_EQ(uvw.x, 0.25f);
  EXPECT_FLOAT_EQ(uvw.y, 0.5f);
  for (ShadedObject* o : {&onB, &other}) {
    SCOPED_TRACE(o->base.nodeID);
    // Set back to true before each call, because the call before left it false; without that a
    // method that never wrote the flag would still pass.
    valid = true;
    const Vector none = g->getUVW(rig.on(o), &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(none, Vector(0, 0, 0));
    valid = true;
    g->getUVWFootprint(rig.on(o), &valid);
    EXPECT_FALSE(valid);
    valid = true;
    const Transform t = g->getUVWTransform(rig.on(o), &valid);
    EXPECT_FALSE(valid);
    // A transform of zeros would also be possible for an invalid result; the 1 on the diagonal
    // confirms the identity.
    EXPECT_FLOAT_EQ(t.m[0][0], 1);
  }
}

}  // namespace
