// TexCustomBitmap through the built library: its descriptors and
// paramdump's listing, the bounds, the tile mode in both look-ups, an
// object without the attribute; and DefStringParam's answers, setter and
// clone.
#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/PluginManagerAccess.h"
#include "platform/testing/TempFolder.h"
#include "textures/standalone/tests/BitmapFixtures.h"
#include "textures/standalone/custombitmap/DefStringParam.h"

#include <cstring>

using namespace textest;

namespace {

// The expected listing is put together in sequence: the shared lines, the tile mode, the mapping
// lines, then the folder. Help texts are part of each line, so rewording one in the plug-in means
// rewording it here.
TEST(TexCustomBitmapLibrary, DescribesItsOneClassAndListsItsParameters) {
  expectOneClassLibrary("TexCustomBitmap", "Custom bitmap Texture plugin for Tesk", 2010091501);
  std::vector<std::string> lines = commonLines;
  lines.push_back("tile: integer = 1, 0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V");
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  lines.push_back("bitmap_folder: string = \"\", The folder of the files \"bmpname\" names (empty: the scene's folder)");
  expectParamdumpListing("TexCustomBitmap", lines);
}

// Shade data of an object with user attributes.
class AttributeShadeData : public TeskShadeData, public DefaultTeskShadeData {
public:
  explicit AttributeShadeData(const char* bmpname) : bmpname(bmpname) {}
  // The object has two bases, so the cast selects the address of its DefaultTeskShadeData part;
  // other ids are left to the first base.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_DEFAULT_SHADE_DATA) return static_cast<DefaultTeskShadeData*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return nullptr; }
  int getInstanceID() override { return 1; }
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
  const char* getUserAttribute(const char* name) override {
    // A null `bmpname` stands for an object without the attribute; it is tested first and gives
    // the same null answer as an attribute of another name.
    return bmpname && std::strcmp(name, "bmpname") == 0 ? bmpname : nullptr;
  }
  const char* bmpname;
};

// The core's bitmap type, found by the renderer's plug-in manager access.
class CoreTypes : public PluginManagerAccess {
public:
  // Knows a single type name and answers null for others.
  PluginDesc* findPluginDescByName(const char* name) override {
    return std::strcmp(name, "BitmapBuffer") == 0 ? TUtils::bitmapBufferDesc() : nullptr;
  }
};

// Runs each case through a plain look-up and one with a footprint of 0.05, both at v = 0.5,
// against the same expected image.
TEST(TexCustomBitmapTest, BoundsTileModesAndAnObjectWithoutTheAttribute) {
  TempFolder dir;
  // Twelve values are 2 x 2 pixels of three channels, and 51 / 255 = 0.2 gives the `solid` colour;
  // its alpha is 1 because the file has none.
  ASSERT_TRUE(writeTestPNG(dir.file("solid.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(12, 51)));
  const AColor solid(0.2f, 0.2f, 0.2f, 1);
  struct Case {
    const char* label;
    const char* bmpname;
    int tile;
    float u;
    AColor plain, filtered;
  };
  // At u = 1.7 tile mode 1 wraps to 0.7 and meets the image again, while mode 3 repeats in V alone
  // and leaves u outside. Black here has alpha 0 too, so a miss can be told from an opaque black
  // pixel.
  const Case cases[] = {
      {"tile 0, inside", "solid.png", 0, 0.5f, solid, solid},
      {"tile 0, beyond the image: black in both look-ups", "solid.png", 0, 1.7f, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0)},
      {"tile 1, beyond the image: repeated", "solid.png", 1, 1.7f, solid, solid},
      {"tile 3, beyond in u: black", "solid.png", 3, 1.7f, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0)},
      {"no attribute: black", nullptr, 1, 0.5f, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0)},
      {"a file that is not there: black", "none.png", 1, 0.5f, AColor(0, 0, 0, 0), AColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    ErrorLog errors;
    rig.renderer.getSequenceData().progress = &errors;
    CoreTypes types;
    // The bitmap type is registered before the rig begins, so it can be found from the start of
    // the render.
    rig.renderer.addInterface(&types, 0);
    rig.texture("TexCustomBitmap", {{"tile", I(c.tile)}, {"bitmap_folder", S(dir.path.string())}});
    rig.begin();
    AttributeShadeData sd(c.bmpname);
    TeskContext& p = rig.at(c.u, 0.5f);
    p.rayresult.shadeData = &sd;
    expectColor(rig.self->color()->getTexColor(p), c.plain, 1e-6f);
    // The shade data is set again because it belongs to the context that at() returns, not to the
    // rig.
    TeskContext& f = rig.at(c.u, 0.5f, 0.05f, 0.05f);
    f.rayresult.shadeData = &sd;
    expectColor(rig.self->color()->getTexColor(f), c.filtered, 1e-6f);
    AColor lo, hi;
    rig.bounds(lo, hi);
    // The bounds are 0 to 1 in every case, even where the image is a flat 0.2 or absent: they do
    // not depend on the file.
    expectColor(lo, AColor(0, 0, 0, 0));
    expectColor(hi, AColor(1, 1, 1, 1));
    rig.end();
    // `types` and `errors` are declared after the rig and so destroyed before it; the renderer
    // must let go of both here or it would keep dangling pointers.
    rig.renderer.removeInterface(&types);
    rig.renderer.getSequenceData().progress = &rig.log;
  }
}

TEST(DefStringParamTest, AnswersAsAStringAndSetsAndClones) {
  TUtils::DefStringParam p("file", "a.png", true);
  EXPECT_STREQ(p.getParamName(), "file");
  // A single value answers a count of -1, not 1.
  EXPECT_EQ(p.getCount(), -1);
  EXPECT_EQ(p.getType(), 9);
  EXPECT_STREQ(p.getString(0, 0), "a.png");
  // The numeric and plug-in getters give zero or null and do not try to parse the text.
  EXPECT_EQ(p.getInt(0, 0), 0);
  EXPECT_EQ(p.getFloat(0, 0), 0.0f);
  EXPECT_EQ(p.getPlugin(0, 0), nullptr);
  EXPECT_EQ(TUtils::DefParamBase().getType(), 10000);
  // Both interfaces are views of `p` itself, so they are not deleted and last only as long as it
  // does.
  auto* set = static_cast<TUtils::TeskSettableParamInterface*>(p.getInterface(EXT_SETTABLE_PARAM));
  auto* clone = static_cast<TUtils::TeskCloneableParamInterface*>(p.getInterface(EXT_CLONEABLE_PARAM));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(p.getInterface(EXT_TEXTURE), nullptr);
  // The argument points into the parameter's own storage: a setter that freed the old text before
  // copying the new would read freed memory.
  set->setString(p.getString(0, 0), 0, 0);  // its own value again
  EXPECT_STREQ(p.getString(0, 0), "a.png");
  set->setString("c:/temp/wood.png", 0, 0);
  EXPECT_STREQ(p.getString(0, 0), "c:/temp/wood.png");
  set->setInt(5, 0, 0);  // other setters change nothing
  EXPECT_STREQ(p.getString(0, 0), "c:/temp/wood.png");
  TUtils::DefParamBase* copy = clone->clone();
  // Null is a value of its own and reads back as null, not as an empty string. The copy keeps its
  // text, which shows that the two share no storage.
  set->setString(nullptr, 0, 0);
  EXPECT_EQ(p.getString(0, 0), nullptr);
  EXPECT_STREQ(copy->getString(0, 0), "c:/temp/wood.png");
  EXPECT_STREQ(copy->getParamName(), "file");
  EXPECT_NE(copy->getParamName(), p.getParamName());  // an owned name is copied
  delete copy;
  static const char shared[] = "file";
  // With false as the last argument the parameter keeps the caller's name pointer, so the array is
  // static and outlives both `q` and its clone. EXPECT_EQ compares the addresses here, where
  // EXPECT_STREQ would compare the text.
  TUtils::DefStringParam q(shared, nullptr, false);
  EXPECT_EQ(q.getParamName(), shared);
  TUtils::DefParamBase* qc = static_cast<TUtils::TeskCloneableParamInterface*>(q.getInterface(EXT_CLONEABLE_PARAM))->clone();
  EXPECT_EQ(qc->getParamName(), shared);  // a shared one stays shared
  EXPECT_EQ(qc->getString(0, 0), nullptr);
  delete qc;
  // Handed over as the core's parameter.
  set->setString("b.png", 0, 0);
  // The caller owns the parameter that toParameter() returns, hence the unique_ptr.
  std::unique_ptr<TeskPluginParameter> handed(p.toParameter());
  EXPECT_STREQ(handed->getName(), "file");
  EXPECT_STREQ(handed->getString(), "b.png");
}

}  // namespace
