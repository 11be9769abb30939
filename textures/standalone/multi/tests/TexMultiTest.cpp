// The multi/sub textures through the built tesk_TexMulti.so: the library
// and its three descriptors, paramdump's listings, and the selection by
// face material id and object id, the default, the range test, the cache
// and TexFloat, over shade data that reports both ids.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/framework/tests/TextureRig.h"
#include "textures/standalone/tests/ShadedObject.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;
using namespace textest;

namespace {

using Texture = TextureRig::Texture;

LoadedLibrary& multiLibrary() { return standaloneLibrary("TexMulti"); }

TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }

TEST(TexMultiLibrary, NameDescriptionAndDescriptorsInEnumerationOrder) {
  LoadedLibrary& lib = multiLibrary();
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* d = lib.libDesc();
  EXPECT_STREQ(d->getName(), "MultiTextures");
  EXPECT_STREQ(d->getDescription(), "Multi/sub texture for Tesk");
  struct Expected {
    const char* type;
    int id;
    PluginInterfaceId value;
  };
  // The reverse of the order in which the descriptors are declared in TexMulti.cpp.
  const Expected expected[] = {{"TexFloat", 2011010601, EXT_TEXTURE_FLOAT},
                               {"TexMultiFloat", 2011010501, EXT_TEXTURE_FLOAT},
                               {"TexMulti", 2010110201, EXT_TEXTURE}};
  CollectingEnumerator all;
  EXPECT_EQ(d->enumPluginDescs(&all), 3);
  // Fatal on a mismatch, because the loop below indexes three descriptors.
  ASSERT_EQ(all.descs.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_STREQ(all.descs[i]->getName(), expected[i].type);
    EXPECT_EQ(all.descs[i]->getPluginID(), expected[i].id);
    EXPECT_TRUE(all.descs[i]->supportsInterface(expected[i].value));
    EXPECT_TRUE(all.descs[i]->supportsInterface(EXT_TESK_PLUGIN));
  }
}

TEST(TexMultiLibrary, ParamdumpListings) {
  // Shared by the first two listings, whose mode and ids_list are declared with the same texts.
  const char* mode = "mode: integer = 0, The mode for the texture (0 - use face material ID, 1 - use object ID)";
  const char* ids = "ids_list: integer, unlimited list, A list of material/object IDs";
  expectParamdumpListing("TexMulti", {"textures_list: plugin, unlimited list, A list of the sub-textures.", ids, mode,
                                      "default_texture: acolor texture = AColor(0.5, 0.5, 0.5, 1), The default texture color"});
  expectParamdumpListing("TexMultiFloat",
                         {"textures_list: plugin, unlimited list, A list of the sub-float-textures.", ids, mode,
                          "default_texture: float texture = 0, The default float texture color"});
  expectParamdumpListing("TexFloat", {"input: float texture = 0, input"});
}

// Supplies sub-textures of known colour and contexts that hit a chosen object.
struct MultiRig : TextureRig {
  Texture& colour(float r, float g, float b) {
    // The minimum and maximum equal the colour itself, so the expected bounds of a multi texture
    // follow directly from its sub-textures.
    return make("TestCommonTexture", {{"raw_color", C(r, g, b)}, {"raw_min", AC(r, g, b, 1)}, {"raw_max", AC(r, g, b, 1)}});
  }
  // Moves to the next context on every call. Look-ups that should share a cached value must
  // therefore keep the returned reference instead of calling this again.
  TeskContext& on(ShadedObject* object, int depth = 0) {
    TeskContext& c = next();
    c.rayresult.shadeData = object;
    c.rayDepth = depth;
    return c;
  }
};

TEST(TexMulti, SelectsByFaceMaterialIDWithTheDefaultOutsideTheList) {
  MultiRig rig;
  Texture& red = rig.colour(1, 0, 0);
  Texture& green = rig.colour(0, 1, 0);
  Texture& blue = rig.colour(0, 0, 1);
  Texture& grey = rig.colour(0.5f, 0.5f, 0.5f);
  // ids (3, 1, 2); a fourth id without a texture is left out.
  Texture& multi = rig.make(multiLibrary(), "TexMulti",
                            {{"textures_list", list({P(red.plugin), P(green.plugin), P(blue.plugin)})},
                             {"ids_list", list({I(3), I(1), I(2), I(0)})},
                             {"default_texture", P(grey.plugin)}});
  rig.begin();
  struct Row {
    const char* what;
    int materialID;
    AColor expected;
  };
  // Three textures against four ids make three pairs, sorted to 1 green, 2 blue, 3 red. The range
  // is thus 1 to 3, and ids 4 and 0 go to the default without a search.
  const Row rows[] = {{"id 2: the third texture", 2, AColor(0, 0, 1, 1)},
                      {"id 3: the first", 3, AColor(1, 0, 0, 1)},
                      {"id 1: the second", 1, AColor(0, 1, 0, 1)},
                      {"id 4, above the range: the default", 4, AColor(0.5f, 0.5f, 0.5f, 1)},
                      {"id 0, its pair dropped with the shorter texture list: the default", 0,
                       AColor(0.5f, 0.5f, 0.5f, 1)}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The object id stays 0 while the material id varies, so only a selection by material can
    // match the rows.
    ShadedObject o(7, 0, r.materialID);
    expectColor(multi.color()->getTexColor(rig.on(&o)), r.expected);
  }
  ShadedObject noInfo(7, 0, 2);
  // The object still carries material id 2, which would give blue; with no surface info, surfaceID
  // returns 0 and the grey default is used.
  noInfo.hasInfo = false;
  {
    SCOPED_TRACE("no surface info: id 0");
    expectColor(multi.color()->getTexColor(rig.on(&noInfo)), AColor(0.5f, 0.5f, 0.5f, 1));
  }
  AColor lo, hi;
  multi.color()->getTexColorBounds(lo, hi);
  // Grey starts the range at 0.5 and the three primaries widen each channel to 0 and 1. The result
  // is a box around all colours, so its white corner need not be a colour that any sub-texture
  // has.
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
}

TEST(TexMulti, NullDefaultEqualIDsObjectIDModeAndTheCache) {
  MultiRig rig;
  Texture& red = rig.colour(1, 0, 0);
  Texture& green = rig.colour(0, 1, 0);
  // The stable sort keeps red ahead of green under id 5, and lower_bound lands on the first of
  // them.
  Texture& byMaterial = rig.make(multiLibrary(), "TexMulti",
                                 {{"textures_list", list({P(red.plugin), P(green.plugin)})}, {"ids_list", list({I(5), I(5)})}});
  // Id 0 is listed here on purpose: a surface without an object id then picks green, which differs
  // from the zeros of a missing default.
  Texture& byObject = rig.make(multiLibrary(), "TexMulti",
                               {{"textures_list", list({P(green.plugin), P(red.plugin)})},
                                {"ids_list", list({I(0), I(9)})},
                                {"mode", I(1)}});
  rig.begin();
  ShadedObject five(1, 0, 5), six(1, 0, 6);
  {
    SCOPED_TRACE("equal ids: the first listed");
    expectColor(byMaterial.color()->getTexColor(rig.on(&five)), AColor(1, 0, 0, 1));
  }
  {
    SCOPED_TRACE("no default: transparent black");
    // The range is 5 to 5, so id 6 takes the default; that pointer is null, and evalSub turns it
    // into zeros.
    expectColor(byMaterial.color()->getTexColor(rig.on(&six)), AColor(0, 0, 0, 0));
  }
  // Both carry material id 5, so only the object id, 9 or 0, can tell them apart.
  ShadedObject withID(1, 9, 5), withoutID(1, 0, 5);
  {
    SCOPED_TRACE("object id 9");
    expectColor(byObject.color()->getTexColor(rig.on(&withID)), AColor(1, 0, 0, 1));
  }
  {
    SCOPED_TRACE("no object id: id 0");
    expectColor(byObject.color()->getTexColor(rig.on(&withoutID)), AColor(0, 1, 0, 1));
  }
  {
    SCOPED_TRACE("no object: id 0");
    // With no shade data surfaceID returns 0 before it looks at the mode.
    expectColor(byObject.color()->getTexColor(rig.on(nullptr)), AColor(0, 1, 0, 1));
  }

  // The cache: a second look-up at one shading point and depth evaluates
  // nothing; another depth, or a context that asks for no cache, does.
  auto* count = red.output<TextureFloatInterface>("evaluations");
  ASSERT_NE(count, nullptr);
  // One context is kept for the whole cache check, so that each step changes just one thing about
  // it.
  TeskContext& rc = rig.on(&five);
  // Taken as a baseline because the selections above have already evaluated red.
  const float before = count->getTexFloat(rc);
  byMaterial.color()->getTexColor(rc);
  byMaterial.color()->getTexColor(rc);
  // Two look-ups, one evaluation: the first stores its value and the second finds it.
  EXPECT_EQ(count->getTexFloat(rc), before + 1);
  // Values are cached per ray depth, so depth 2 misses although the shading point is the same.
  rc.rayDepth = 2;
  byMaterial.color()->getTexColor(rc);
  EXPECT_EQ(count->getTexFloat(rc), before + 2);
  // Depth 2 has just been stored, so a further evaluation here can only come from the flag.
  rc.rayFlags = rayFlagNoResultCache;
  byMaterial.color()->getTexColor(rc);
  EXPECT_EQ(count->getTexFloat(rc), before + 3);
  // Cleared so that the next miss is owed to the new frame and not to the flag.
  rc.rayFlags = 0;
  // A new frame empties the cache.
  rig.frame();
  byMaterial.color()->getTexColor(rc);
  EXPECT_EQ(count->getTexFloat(rc), before + 4);
}

TEST(TexMultiFloat, FloatSubTexturesOverTexFloat) {
  MultiRig rig;
  // TexFloat turns a plain number into a plug-in, which is what textures_list takes as an element.
  Texture& a = rig.make(multiLibrary(), "TexFloat", {{"input", F(0.2)}});
  Texture& b = rig.make(multiLibrary(), "TexFloat", {{"input", F(0.8)}});
  Texture& unconnected = rig.make(multiLibrary(), "TexFloat");
  Texture& multi = rig.make(multiLibrary(), "TexMultiFloat",
                            {{"textures_list", list({P(a.plugin), P(b.plugin)})},
                             {"ids_list", list({I(1), I(2)})},
                             {"default_texture", F(0.5)}});
  Texture& noDefault = rig.make(multiLibrary(), "TexMultiFloat",
                                {{"textures_list", list({P(a.plugin)})}, {"ids_list", list({I(1)})}});
  rig.begin();
  auto value = [&](Texture& t, ShadedObject* o) {
    // The cast must name the same interface as the id that is asked for. Each call shades a new
    // context, so no result comes from an earlier one's cache entry.
    return static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloat(rig.on(o));
  };
  ShadedObject one(1, 0, 1), two(1, 0, 2), three(1, 0, 3);
  EXPECT_FLOAT_EQ(value(multi, &one), 0.2f);
  EXPECT_FLOAT_EQ(value(multi, &two), 0.8f);
  EXPECT_FLOAT_EQ(value(multi, &three), 0.5f);
  // Id 3 lies above the only listed id, 1, and the default is null, so evalSub gives 0.
  EXPECT_FLOAT_EQ(value(noDefault, &three), 0.0f);
  EXPECT_FLOAT_EQ(value(unconnected, &one), 0.0f);
  // Starting at -1 shows that the bounds of an unconnected input are really written as zeros, not
  // left untouched.
  float lo = -1, hi = -1;
  static_cast<TextureFloatInterface*>(unconnected.plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloatBounds(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  static_cast<TextureFloatInterface*>(multi.plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloatBounds(lo, hi);
  // The default of 0.5 starts the range, and the two entries push out one end each.
  EXPECT_FLOAT_EQ(lo, 0.2f);
  EXPECT_FLOAT_EQ(hi, 0.8f);
}

}  // namespace
