// The library tesk_TexMax as the core and paramdump see it: its name, the
// order in which it hands out the classes it holds (its class table's),
// each descriptor's identifier, type name and support kind, the listing of
// the generator's parameters against its table, and objects deleted through
// every part they answer.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/LoadedLibrary.h"
#include "textures/framework/tests/UVWGenListing.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

std::string libraryPath() { return std::string(TESK_PLUGIN_DIR) + "/tesk_TexMax.so"; }

// The library's class table, row 1 first: type name and identifier. The
// test checks the classes the library holds against it, in its order.
struct Row {
  const char* name;
  int id;
};
const Row classTable[] = {
    {"TexCompMax", 2009040156},
    {"TexMaxGamma", 2012112601},
    {"TexColorToFloat", 2009042401},
    {"TexFloatToColor", 2009041701},
    {"TexRGBMultiplyMax", 2009032302},
    {"TexRGBTintMax", 2009032301},
    {"TexCombineColorLightMtl", 2009052002},
    {"TexCombineColor", 2009031702},
    {"TexCombineFloat", 2008113001},
    {"TexBezierCurve", 2008040290},
    {"TexNormalMapFlip", 2009021701},
    {"TexOutput", 2007110401},
    {"UVWGenObjectBBox", 2007110302},
    {"MtlObjBBox", 2007110301},
    {"TexGradient", 2007110202},
    {"TexFalloff", 2007110201},
    {"TexNoiseMax", 2007110104},
    {"TexMaskMax", 2009031701},
    {"TexMix", 2008210701},
    {"TexMarbleMax", 2008190601},
    {"TexSwirl", 2008140801},
    {"TexTiles", 200809051},
    {"TexSpeckle", 2007110103},
    {"TexSmoke", 2007110102},
    {"TexStucco", 2007110101},
    {"TexSplat", 2007103001},
    {"TexLayeredMax", 2008072702},
    {"TexZanbarWood", 201110011},
    {"TexZanbarGrad", 201108241},
    {"TexGradRamp", 200806241},
    {"ColorCorrect", 200905201},
    {"ColorTextureToMono", 2009072801},
    {"ColorCorrection", 200808011},
    {"LightAmbientMax", 2010050801},
    {"LightDirectMax", 2009032103},
    {"LightSpotMax", 2009032102},
    {"LightOmniMax", 2009032101},
};

TEST(TexMaxLibraryTest, NameAndClassesInTableOrder) {
  LoadedLibrary lib(libraryPath());
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginLibDesc* ld = lib.libDesc();
  ASSERT_NE(ld, nullptr);
  EXPECT_STREQ(ld->getName(), "ZazEvo");
  EXPECT_STREQ(ld->getDescription(), "3dsMax-specific shaders");
  CollectingEnumerator all;
  const int count = ld->enumPluginDescs(&all);
  EXPECT_EQ(count, int(all.descs.size()));
  EXPECT_EQ(ld->enumPluginDescs(nullptr), count);
  ASSERT_GE(count, 1);
  // Every class the library holds is a row of the table, and they come in the table's order.
  size_t row = 0;
  for (PluginDesc* d : all.descs) {
    SCOPED_TRACE(d->getName());
    while (row < std::size(classTable) && std::string(classTable[row].name) != d->getName()) row++;
    ASSERT_LT(row, std::size(classTable)) << "not in the table, or out of the table's order";
    EXPECT_EQ(d->getPluginID(), classTable[row].id);
    row++;
  }
  // The rows the library holds so far (1-based), each handed out in its place.
  const int heldRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
  EXPECT_EQ(count, int(std::size(heldRows)));
  for (int r : heldRows) {
    SCOPED_TRACE(classTable[r - 1].name);
    EXPECT_NE(lib.find(classTable[r - 1].name), nullptr);
  }
  if (count >= 3) {
    CollectingEnumerator three;
    three.stopAt = 3;
    EXPECT_EQ(ld->enumPluginDescs(&three), 3);
  }
  CollectingEnumerator first;
  first.stopAt = 1;
  EXPECT_EQ(ld->enumPluginDescs(&first), 1);
}

TEST(TexMaxLibraryTest, GeneratorDescriptorSupportsThePluginPartOnly) {
  LoadedLibrary lib(libraryPath());
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginDesc* d = lib.find("UVWGenObjectBBox");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getPluginID(), 2007110302);
  struct {
    PluginInterfaceId id;
    int supported;
  } cases[] = {{EXT_TESK_PLUGIN, 1}, {EXT_UVWGEN, 0}, {EXT_TEXTURE_VECTOR, 0}, {EXT_TEXTURE_FLOAT, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(d->supportsInterface(c.id), c.supported) << std::hex << c.id;
}

// Deleting through each part the object answers frees it once (ASan's
// double-free and leak checks stand behind this).
TEST(TexMaxLibraryTest, DeletionThroughAnyPart) {
  LoadedLibrary lib(libraryPath());
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginDesc* d = lib.find("UVWGenObjectBBox");
  ASSERT_NE(d, nullptr);
  for (PluginInterfaceId id : {PluginInterfaceId(0), EXT_TESK_PLUGIN, EXT_UVWGEN}) {
    SCOPED_TRACE(id);
    Plugin* p = d->newPlugin(nullptr);
    ASSERT_NE(p, nullptr);
    if (id == 0) {
      d->deletePlugin(p);
      continue;
    }
    PluginInterface* part = p->getInterface(id);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getPlugin(), static_cast<PluginBase*>(p));
    delete part;
  }
  d->deletePlugin(nullptr);
}

// A generator answers the shared identifier with its generator part; the
// generator part is what uvwGenOf accepts.
TEST(TexMaxLibraryTest, GeneratorPartIsNamed) {
  LoadedLibrary lib(libraryPath());
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginDesc* d = lib.find("UVWGenObjectBBox");
  ASSERT_NE(d, nullptr);
  Plugin* p = d->newPlugin(nullptr);
  PluginInterface* part = p->getInterface(EXT_UVWGEN);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->getName(), "EXT_UVWGEN");
  EXPECT_EQ(uvwGenOf(p), static_cast<UVWGenInterface*>(part));
  EXPECT_EQ(p->getInterface(EXT_TEXTURE_FLOAT), nullptr);
  d->deletePlugin(p);
}


TEST(TexMaxLibraryTest, ParamdumpListsTheGeneratorsParameters) {
  std::string out;
  const RunResult list =
      runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " -list", &out);
  ASSERT_EQ(list.exitCode, 0) << list.errors;
  EXPECT_NE(out.find("Plugin: 'UVWGenObjectBBox'\n"), std::string::npos) << out;
  const RunResult r =
      runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " UVWGenObjectBBox", &out);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::istringstream lines(out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "Parameters for plugin 'UVWGenObjectBBox'");
  std::vector<std::string> printed;
  while (std::getline(lines, line)) printed.push_back(line);
  ASSERT_EQ(printed.size(), std::size(textest::uvwGenBlockListing)) << out;
  for (size_t i = 0; i < printed.size(); i++) {
    SCOPED_TRACE("parameter " + std::to_string(i + 1));
    EXPECT_EQ(printed[i], std::string("  ") + textest::uvwGenBlockListing[i]);
  }
}

// What the listing leaves out: every count single, the transforms' identity
// defaults and the flag uvw_transform is registered with.
TEST(TexMaxLibraryTest, GeneratorRecords) {
  LoadedLibrary lib(libraryPath());
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginDesc* d = lib.find("UVWGenObjectBBox");
  ASSERT_NE(d, nullptr);
  const TeskParameterListDesc* params = static_cast<TeskPluginDesc*>(d)->paramListDesc;
  ASSERT_NE(params, nullptr);
  for (int i = 0; i < params->getNumParams(); i++) {
    const TeskParameterDescRecord& r = params->getParamRecord(i);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.count, -1);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (r.type == PARAM_TRANSFORM || r.type == PARAM_TEXTURE_TRANSFORM) {
      for (int k = 0; k < 12; k++) EXPECT_EQ(r.transformDefault[k], identity[k]) << k;
    }
  }
  EXPECT_EQ(params->getTransformFlag("uvw_transform"), 0);
  EXPECT_EQ(params->getTransformFlag("no_such_parameter"), 0);
}

}  // namespace
