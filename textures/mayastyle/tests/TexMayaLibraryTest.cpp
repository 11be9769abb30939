// The library tesk_TexMaya as the core sees it: its name, the classes it
// holds in the order of its class table (handed out from the last row up),
// each descriptor's identifier and support kind, what each object answers,
// and the walk that stops where the callback asks.
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace textest;

namespace {

const PluginInterfaceId none = 0;

// The library's class table, row 1 first: type name, identifier, the
// interfaces the objects answer besides their list (EXT_TESK_PLUGIN
// always) and those they do not answer, and the one kind the descriptor
// supports besides EXT_TESK_PLUGIN (EXT_TEXTURE unless named; none for
// the samplers, which are textures only through their outputs).
struct Row {
  const char* name;
  int id;
  PluginInterfaceId answers[3];
  PluginInterfaceId refuses[3];
  PluginInterfaceId kind = EXT_TEXTURE;
};
const Row classTable[] = {
    {"TexMayaFluid", 2010042501, {EXT_TEXTURE, EXT_TEXTURE_FLOAT, EXT_MAYA_FLUID_TEXTURE}, {EXT_RTTEX},
     EXT_MAYA_FLUID_TEXTURE},
    {"TexMayaFluidProcedural", 2010042502, {EXT_MAYA_FLUID_TEXTURE}, {EXT_TEXTURE, EXT_TEXTURE_FLOAT},
     EXT_MAYA_FLUID_TEXTURE},
    {"TexMayaFluidCombined", 2010052401, {EXT_MAYA_FLUID_TEXTURE}, {EXT_TEXTURE, EXT_TEXTURE_FLOAT},
     EXT_MAYA_FLUID_TEXTURE},
    {"TexMayaFluidTransformed", 2010042503, {EXT_TEXTURE, EXT_TEXTURE_FLOAT}, {EXT_MAYA_FLUID_TEXTURE},
     EXT_TEXTURE_FLOAT},
    {"TexMayaHairColor", 2010021102, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexMayaHairIncandescence", 2010021103, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexMayaHairTransparency", 2010021104, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexTeskFurSampler", 2010031001, {}, {EXT_TEXTURE, EXT_TEXTURE_FLOAT}, none},
    {"TexHairSampler", 2012011501, {}, {EXT_TEXTURE, EXT_TEXTURE_FLOAT}, none},
    {"MayaMultiplyDivide", 2006072902, {EXT_TEXTURE}, {EXT_RTTEX, EXT_TEXTURE_FLOAT}},
    {"MayaGamma", 2006072903, {EXT_TEXTURE, EXT_RTTEX}, {EXT_TEXTURE_FLOAT}},
    {"MayaMtlMatte", 2006113001, {EXT_MATERIAL, EXT_BSDF}, {EXT_TEXTURE, EXT_RTTEX}, EXT_MATERIAL},
    {"UVWGenMayaPlace2dTexture", 2008041904, {EXT_UVWGEN, EXT_RTTEX}, {EXT_TEXTURE_FLOAT, EXT_MATERIAL}},
    {"MayaProjectionTex", 2008052101, {EXT_TEXTURE, EXT_RTTEX}, {EXT_TEXTURE_FLOAT}},
    {"TexRGBToHSV", 2008061301, {EXT_TEXTURE}, {EXT_RTTEX, EXT_TEXTURE_FLOAT}},
    {"TexHSVToRGB", 2008061302, {EXT_TEXTURE}, {EXT_RTTEX, EXT_TEXTURE_FLOAT}},
    {"TexSetRange", 2008082701, {EXT_TEXTURE}, {EXT_RTTEX, EXT_TEXTURE_FLOAT}},
    {"TexVectorProduct", 2008082702, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexVectorToColor", 2008082703, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexDistanceBetween", 2008082801, {EXT_TEXTURE_FLOAT}, {EXT_TEXTURE}},
    {"TexPlusMinusAverage", 2009021001, {}, {EXT_TEXTURE, EXT_TEXTURE_FLOAT}},
    {"FloatToTex", 2009021002, {EXT_TEXTURE_FLOAT}, {EXT_TEXTURE}},
    {"TransformToTex", 2010021011, {EXT_TEXTURE_TRANSFORM}, {EXT_TEXTURE, EXT_TEXTURE_FLOAT}},
    {"TexCondition2", 2009021201, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexUVWGenToTexture", 2009021202, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexMayaContrast", 2009022001, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexMeshVertexColor", 2009022301, {EXT_TEXTURE, EXT_TEXTURE_FLOAT}, {EXT_RTTEX}},
    {"TexMeshVertexColorWithDefault", 2009061101, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexMeshVertexColorChannel", 2009052202, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexLuminance", 2009052801, {EXT_TEXTURE_FLOAT}, {EXT_TEXTURE}},
    {"TexColorAndAlpha", 2009101501, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexStencil", 2009110901, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT, EXT_RTTEX}},
    {"TexMayaConversion", 2010041401, {EXT_TEXTURE_FLOAT}, {EXT_TEXTURE}},
    {"TexVertexColorDirect", 2010041702, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"MtlStreakFade", 2010052001, {EXT_MATERIAL, EXT_BSDF}, {EXT_TEXTURE, EXT_RTTEX}, EXT_MATERIAL},
    {"TexTemperatureToColor", 2010101101, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexNoiseMaya", 2011050401, {EXT_TEXTURE, EXT_RTTEX}, {EXT_TEXTURE_FLOAT}},
    {"TexUserColor", 2011052501, {EXT_TEXTURE}, {EXT_TEXTURE_FLOAT}},
    {"TexUserScalar", 2011052601, {EXT_TEXTURE_FLOAT}, {EXT_TEXTURE}},
    {"ParticleTex", 2011081901, {EXT_TEXTURE, EXT_RTTEX}, {EXT_TEXTURE_FLOAT}},
};
const int tableRows = int(sizeof classTable / sizeof classTable[0]);

struct Collect : EnumPluginDescCallback {
  std::vector<PluginDesc*> descs;
  int stopAfter = -1;  // answer 0 on this call (counted from 1)
  int onDesc(PluginDesc* desc) override {
    descs.push_back(desc);
    return int(descs.size()) == stopAfter ? 0 : 1;
  }
};

TEST(TexMayaLibrary, NameAndDescription) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PluginLibDesc* lib = texMaya().libDesc();
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->getName(), "MayaTex");
  EXPECT_STREQ(lib->getDescription(), "Maya-specific shaders");
}

// The classes present stand in the table's reverse order, each with its
// row's identifier; the count answers a null callback; ParticleTex comes
// first and TexMayaFluid last.
TEST(TexMayaLibrary, ClassesInTheTablesReverseOrder) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PluginLibDesc* lib = texMaya().libDesc();
  Collect all;
  const int count = lib->enumPluginDescs(&all);
  EXPECT_EQ(count, int(all.descs.size()));
  EXPECT_EQ(lib->enumPluginDescs(nullptr), count);
  int row = tableRows;  // the row below which the next class must stand
  for (PluginDesc* d : all.descs) {
    SCOPED_TRACE(d->getName());
    int found = -1;
    for (int r = 0; r < tableRows; r++)
      if (std::strcmp(classTable[r].name, d->getName()) == 0) found = r;
    ASSERT_GE(found, 0) << "not in the class table";
    EXPECT_LT(found, row) << "out of the table's order";
    row = found;
    EXPECT_EQ(d->getPluginID(), classTable[found].id);
    // A descriptor supports its row's one kind (the generator's EXT_UVWGEN
    // is EXT_TEXTURE's number), whatever its objects answer.
    EXPECT_TRUE(d->supportsInterface(EXT_TESK_PLUGIN));
    for (PluginInterfaceId kind : {EXT_TEXTURE, EXT_MATERIAL, EXT_TEXTURE_FLOAT, EXT_MAYA_FLUID_TEXTURE, EXT_RTTEX})
      EXPECT_EQ(d->supportsInterface(kind) != 0, kind == classTable[found].kind) << kind;
  }
  EXPECT_EQ(count, tableRows) << "every class of the table";
  ASSERT_FALSE(all.descs.empty());
  EXPECT_STREQ(all.descs.front()->getName(), "ParticleTex");
  EXPECT_STREQ(all.descs.back()->getName(), "TexMayaFluid");
}

TEST(TexMayaLibrary, TheWalkStopsWhereTheCallbackAsks) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  for (int stop : {1, 3}) {
    SCOPED_TRACE(stop);
    Collect some;
    some.stopAfter = stop;
    EXPECT_EQ(texMaya().libDesc()->enumPluginDescs(&some), stop);
    EXPECT_EQ(int(some.descs.size()), stop);
  }
}

// Each object answers its part, its plug-in part, and none of the others.
TEST(TexMayaLibrary, ObjectsAnswerTheirParts) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  for (const Row& row : classTable) {
    PluginDesc* desc = texMaya().find(row.name);
    if (!desc) continue;
    SCOPED_TRACE(row.name);
    Plugin* p = desc->newPlugin(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->getInterface(EXT_TESK_PLUGIN), nullptr);
    for (PluginInterfaceId id : row.answers) {
      if (id == none) continue;
      PluginInterface* part = p->getInterface(id);
      ASSERT_NE(part, nullptr) << id;
      EXPECT_EQ(part->getId(), id);
      EXPECT_EQ(part->getPlugin(), static_cast<PluginBase*>(p));
    }
    for (PluginInterfaceId id : row.refuses)
      if (id != none) EXPECT_EQ(p->getInterface(id), nullptr) << id;
    desc->deletePlugin(p);
  }
}

}  // namespace
