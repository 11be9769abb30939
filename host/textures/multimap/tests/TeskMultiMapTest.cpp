// The multi-sub map through the host's loader, in process: evaluation on a
// plain host shade context against the map's formulas (rows by face
// material ID and object ID, the default, strengths, texture alpha and
// channels, mono), the older layout's conversion, Reset, and the scripting
// mixin through hostprobe -call.
#include "host/textures/multimap/TeskMultiMap.h"
#include "platform/host/HostObjectFile.h"
#include "host/framework/tests/HostLibraryTest.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

HostPluginManager& library() { return hostLibrary("teskmultimap2011.so"); }

// Owns one new map for the length of a scope. The pointer stays null when the class isn't
// registered, so tests check it before calling pb(), which reads through it.
struct Map {
  TeskMultiMap* map = nullptr;
  Map() {
    const HostClass* c = library().registry().find("TeskMultiSubTex");
    if (c) map = static_cast<TeskMultiMap*>(static_cast<Texmap*>(c->desc->Create(FALSE)));
  }
  ~Map() {
    // Released through the host's own call rather than delete, as it was made by the class
    // descriptor.
    if (map) map->DeleteMe();
  }
  IParamBlock2* pb() const { return map->pblock; }
};

// The host's own shade context with a node, at uvw 0.
class Context : public PlainShadeContext {
public:
  // Null unless a test sets it; the map then takes object ID 0.
  INode* Node() override { return node; }
  Point3 UVW(int) override { return {}; }
  INode* node = nullptr;
};

class ObjectNode : public INode {
public:
  // The G-buffer ID is the object ID that the map looks up when mm_from_id is 1.
  explicit ObjectNode(ULONG id) : id(id) {}
  const MCHAR* GetName() override { return "node"; }
  ULONG GetGBufID() override { return id; }
  ULONG id;
};

// A texture of one colour and alpha everywhere.
class ConstMap : public Texmap {
public:
  // Ignores the shading context, so a test's result depends on the map's blending alone.
  explicit ConstMap(AColor c) : c(c) {}
  AColor EvalColor(ShadeContext&) override { return c; }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 1); }
  AColor c;
};

// The map's colour formula: the texture laid over c as a premultiplied layer scaled by m.
Color over(Color c, AColor t, float m) {
  // Alpha is held to 0..1, while colour channels are only cut below 0. The texture colour isn't
  // multiplied by its alpha, so alpha 0 adds it to c. With c 0.9, texture 0.2, alpha 0.5 and
  // strength 0.5 the result is 0.9 * (1 - 0.25) + 0.2 * 0.5 = 0.775.
  const float a = std::clamp(t.a, 0.0f, 1.0f);
  return Color(c.r * (1 - a * m) + std::max(t.r, 0.0f) * m, c.g * (1 - a * m) + std::max(t.g, 0.0f) * m,
               c.b * (1 - a * m) + std::max(t.b, 0.0f) * m);
}

// A new map has 20 rows with IDs 1 to 20, so the cases can test both ends of the range and the IDs
// just outside it without setting up rows.
TEST(MultiMap, EvaluationFollowsTheRowsAndTheDefault) {
  const Color grey(0.5f, 0.5f, 0.5f);
  // The greys a new map gives its rows: ID 1 is 1, ID 3 is 0.9 and ID 20 is 0.05. ID 11 would
  // equal the default's 0.5, so no case here uses it to tell a row from the default.
  auto rowGrey = [](int id) { return Color(1 - (id - 1) / 20.0f, 1 - (id - 1) / 20.0f, 1 - (id - 1) / 20.0f); };
  struct Case {
    const char* label;
    int mtlNum;  // the face's index: ID mtlNum + 1
    AColor texture;  // a = -1: no texture on the row of ID 3
    float strength;
    bool disableRow3;
    Color expect;
  } cases[] = {
      {"material index 2: row 3's grey", 2, AColor(0, 0, 0, -1), 100, false, rowGrey(3)},
      {"ID 21: the default", 20, AColor(0, 0, 0, -1), 100, false, grey},
      {"minId found", 0, AColor(0, 0, 0, -1), 100, false, rowGrey(1)},
      {"maxId found", 19, AColor(0, 0, 0, -1), 100, false, rowGrey(20)},
      {"one below minId: the default", -1, AColor(0, 0, 0, -1), 100, false, grey},
      {"a disabled row: the default for its own ID", 2, AColor(0, 0, 0, -1), 100, true, grey},
      {"strength 100, opaque texture: the texture alone", 2, AColor(0.2f, 0.4f, 0.6f, 1), 100, false,
       Color(0.2f, 0.4f, 0.6f)},
      {"strength 0: the plain colour", 2, AColor(0.2f, 0.4f, 0.6f, 1), 0, false, rowGrey(3)},
      {"alpha 0: added to the colour", 2, AColor(0.2f, 0.4f, 0.6f, 0), 100, false,
       over(rowGrey(3), AColor(0.2f, 0.4f, 0.6f, 0), 1)},
      {"alpha 0.5 at strength 50", 2, AColor(0.2f, 0.4f, 0.6f, 0.5f), 50, false,
       over(rowGrey(3), AColor(0.2f, 0.4f, 0.6f, 0.5f), 0.5f)},
      {"negative channels count 0, above 1 pass, alpha clamped", 2, AColor(-0.5f, 2.0f, 0.3f, 1.5f), 100, false,
       over(rowGrey(3), AColor(-0.5f, 2.0f, 0.3f, 1.5f), 1)},
  };
  // A new map for each case, so a texture, strength or switch set by one doesn't reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Map m;
    ASSERT_TRUE(m.map);
    // Index 2 is the row of ID 3. The -1 is stored and compared exactly, and no real texture in
    // the table has it as its alpha.
    if (c.texture.a != -1) m.pb()->SetValue(mm_texmap, 0, static_cast<Texmap*>(new ConstMap(c.texture)), 2);
    // The strength is a percentage: 50 in the block is m = 0.5 in the formula. It is set even
    // without a texture, where it must have no effect.
    m.pb()->SetValue(mm_texmap_mult, 0, c.strength, 2);
    if (c.disableRow3) m.pb()->SetValue(mm_texmap_on, 0, 0, 2);
    Interval valid = FOREVER;
    // Update comes after the last parameter edit and before the evaluation, the order in which a
    // Texmap is used by its host.
    m.map->Update(0, valid);
    Context sc;
    // Face material numbers start at 0 and IDs at 1, so -1 here looks up ID 0, one below the
    // smallest row ID.
    sc.mtlNum = c.mtlNum;
    const AColor out = m.map->EvalColor(sc);
    EXPECT_NEAR(out.r, c.expect.r, 1e-6);
    EXPECT_NEAR(out.g, c.expect.g, 1e-6);
    EXPECT_NEAR(out.b, c.expect.b, 1e-6);
    // The map's own alpha is 1 whatever the texture's alpha is, including the cases with 0 and
    // 1.5.
    EXPECT_EQ(out.a, 1.0f);
  }
}

// One map is changed step by step: first a texture on row 3 for the mono result, then object IDs,
// then two rows with the same ID.
TEST(MultiMap, MonoBlendsByStrengthAloneAndObjectIdsComeFromTheNode) {
  Map m;
  ASSERT_TRUE(m.map);
  const AColor half(0.8f, 0.2f, 0.2f, 0.5f);
  m.pb()->SetValue(mm_texmap, 0, static_cast<Texmap*>(new ConstMap(half)), 2);
  Interval valid = FOREVER;
  m.map->Update(0, valid);
  Context sc;
  sc.mtlNum = 2;
  const float g = 0.9f, mono = (0.8f + 0.2f + 0.2f) / 3;
  // At strength 100 the row's grey drops out and the mean of the texture's channels, 0.4, is left.
  // The texture's alpha of 0.5 plays no part.
  EXPECT_NEAR(m.map->EvalMono(sc), g * 0 + mono * 1, 1e-6);
  const AColor c = m.map->EvalColor(sc);
  // The colour path does use alpha: red is 0.9 * 0.5 + 0.8 = 1.25, green and blue are 0.65, a mean
  // of 0.85 against 0.4. Mono is therefore not the mean of the colour, and neither may be derived
  // from the other.
  EXPECT_GT(std::fabs((c.r + c.g + c.b) / 3 - m.map->EvalMono(sc)), 0.1f);
  // Object IDs: a context without a node is ID 0, which a row may carry.
  m.pb()->SetValue(mm_from_id, 0, 1);
  // Gives the first, white row ID 0. Without it the context below would find no row and get the
  // default's 0.5.
  m.pb()->SetValue(mm_texmap_id, 0, 0, 0);
  m.map->Update(0, valid);
  Context none;
  EXPECT_NEAR(m.map->EvalColor(none).r, 1.0f, 1e-6);
  ObjectNode node(4);
  Context withNode;
  withNode.node = &node;
  // Object ID 4 is matched directly, without the 1 that is added to a material index, and gives
  // the fourth row's 0.85.
  EXPECT_NEAR(m.map->EvalColor(withNode).r, 1 - 3 / 20.0f, 1e-6);
  // Rows of one ID: the first in row order answers.
  m.pb()->SetValue(mm_texmap_id, 0, 4, 10);
  // Row 11 now carries ID 4 as well, and its grey is 0.5. A lookup that let the later row win
  // would give 0.5 instead of 0.85.
  m.map->Update(0, valid);
  EXPECT_NEAR(m.map->EvalColor(withNode).r, 1 - 3 / 20.0f, 1e-6);
}

// A load of no chunks: the data of the older layout.
class EmptyLoad : public ILoad {
public:
  // Ends at once, so the map's Load finds no version chunk and takes the data for format 0.
  IOResult OpenChunk() override { return IO_END; }
  USHORT CurChunkID() override { return 0; }
  ULONG CurChunkLength() override { return 0; }
  IOResult CloseChunk() override { return IO_OK; }
  IOResult Read(void*, ULONG, ULONG*) override { return IO_ERROR; }
  IOResult ReadCStringChunk(char**) override { return IO_ERROR; }
  // Only keeps the callback. The test runs it by hand, which lets it look at the map between Load
  // and the conversion.
  void RegisterPostLoadCallback(PostLoadCallback* cb) override { callback = cb; }
  ULONG FileObjectCount() override { return 1; }
  PostLoadCallback* callback = nullptr;
};

TEST(MultiMap, TheOlderLayoutsSlotsBecomeRowsOnceAndResetGivesTheBlockDefaults) {
  // There are 20 slots whatever the table's size. With 5 rows only the first 5 slots may be taken
  // over and the table must not grow.
  for (int rows : {20, 5}) {
    SCOPED_TRACE(rows);
    Map m;
    ASSERT_TRUE(m.map);
    // The row arrays are parallel, one entry per row in each, so they are resized together.
    for (ParamID id : {mm_texmap_on, mm_texmap_id, mm_texmap_color, mm_texmap, mm_texmap_mapOn, mm_texmap_mult})
      m.pb()->SetCount(id, rows);
    for (int k = 1; k <= 20; k++) {
      // IDs 101 to 120 can't be confused with the 1 to 20 a new map starts with, so a row that
      // wasn't converted shows up.
      m.pb()->SetValue(legacySlotParam(k, 0), 0, 100 + k);
      m.pb()->SetValue(legacySlotParam(k, 1), 0, Color(k / 20.0f, 0, 0));
      // Slot 3 is switched off and slot 4 has half strength, so a value moved to the wrong row or
      // the wrong array is noticed.
      m.pb()->SetValue(legacySlotParam(k, 3), 0, k == 3 ? 0 : 1);
      m.pb()->SetValue(legacySlotParam(k, 4), 0, k == 4 ? 50.0f : 100.0f);
    }
    EmptyLoad load;
    ASSERT_EQ(m.map->Load(&load), IO_OK);
    // Load leaves the version at 0 and registers the map itself as the callback. The conversion
    // waits for proc, which then sets the version to 1.
    EXPECT_EQ(m.map->formatVersion, 0);
    // The cast matters: the callback's address is that of the map's PostLoadCallback base, which
    // may differ from the map's own.
    ASSERT_EQ(load.callback, static_cast<PostLoadCallback*>(m.map));
    load.callback->proc(&load);
    EXPECT_EQ(m.map->formatVersion, 1);
    ASSERT_EQ(m.pb()->Count(mm_texmap_id), rows);
    for (int k = 1; k <= rows; k++) {
      EXPECT_EQ(m.pb()->GetInt(mm_texmap_id, 0, k - 1), 100 + k);
      EXPECT_FLOAT_EQ(m.pb()->GetColor(mm_texmap_color, 0, k - 1).r, k / 20.0f);
      EXPECT_EQ(m.pb()->GetInt(mm_texmap_mapOn, 0, k - 1), k == 3 ? 0 : 1);
      EXPECT_EQ(m.pb()->GetFloat(mm_texmap_mult, 0, k - 1), k == 4 ? 50.0f : 100.0f);
      // A slot's switch becomes the texture switch, not the row switch, so row 3 is still on
      // although its slot was 0.
      EXPECT_EQ(m.pb()->GetInt(mm_texmap_on, 0, k - 1), 1);
    }
    // Saved again it carries version 1: loading converts nothing (the
    // transient slots are not in the file; converting would give IDs 1 to 20).
    std::string why;
    const std::vector<unsigned char> bytes = saveObjectBytes(m.map, why);
    ASSERT_FALSE(bytes.empty()) << why;
    ReferenceTarget* loaded = loadObjectBytes(bytes, "multimap.thost", library().registry(), why);
    ASSERT_TRUE(loaded) << why;
    IParamBlock2* pb = loaded->GetParamBlock(0);
    EXPECT_EQ(pb->GetInt(mm_texmap_id, 0, 0), 101);
    EXPECT_EQ(static_cast<TeskMultiMap*>(static_cast<Texmap*>(loaded))->formatVersion, 1);
    // The loaded copy isn't held by a Map, so it has to be released here.
    loaded->DeleteMe();
  }
  Map m;
  // Reset gives the block's defaults and not the ramp of a new map: the sixth row has ID 0 and
  // white, where a new map has ID 6 and 0.75.
  m.map->Reset();
  ASSERT_EQ(m.pb()->Count(mm_texmap_id), 20);
  EXPECT_EQ(m.pb()->GetInt(mm_texmap_id, 0, 5), 0);
  EXPECT_EQ(m.pb()->GetColor(mm_texmap_color, 0, 5).r, 1.0f);
}

TEST(MultiMap, SubTexturesAndTheirSlotNames) {
  Map m;
  ASSERT_TRUE(m.map);
  // The default is sub-texture 0 and the 20 rows are 1 to 20, so 21 is the first number without a
  // slot name.
  EXPECT_EQ(m.map->NumSubTexmaps(), 21);
  EXPECT_EQ(m.map->NumSubs(), 22);
  EXPECT_STREQ(m.map->GetSubTexmapSlotName(0).data(), "Default");
  EXPECT_STREQ(m.map->GetSubTexmapSlotName(3).data(), "Tex3");
  EXPECT_STREQ(m.map->GetSubTexmapSlotName(21).data(), "???");
  auto* tex = new ConstMap(AColor(1, 1, 1, 1));
  m.pb()->SetValue(mm_texmap_on, 0, 0, 2);
  m.map->SetSubTexmap(3, tex);  // set on a disabled row
  // The texture is stored although the row is off. A caller that needs to know what a disabled row
  // holds must read the block, as GetSubTexmap hides it.
  EXPECT_EQ(m.pb()->GetTexmap(mm_texmap, 0, 2), tex);
  EXPECT_EQ(m.map->GetSubTexmap(3), nullptr);  // reported null while the row is off
  m.map->SetSubTexmap(99, tex);                 // ignored
  EXPECT_EQ(m.map->GetSubTexmap(99), nullptr);
  EXPECT_EQ(m.map->NumRefs(), 2);
  EXPECT_EQ(m.map->GetReference(1), nullptr);
}


// Rows are numbered from 1 in script calls. 20 + 230 + 10 would be 260, but the table stops at
// 255; deleting 10 from row 19 takes rows 19 and 20 only. An empty table is a valid result.
TEST(MultiMap, ScriptingAddsDeletesAndCountsRows) {
  std::string disableAll;
  // Array entries are numbered from 0 in -set, so 0 to 19 switch off the 20 rows of a new map.
  for (int i = 0; i < 20; i++) disableAll += " -set texmap_on[" + std::to_string(i) + "]=false";
  struct Case {
    const char* label;
    std::string args;
    int rows;
  } cases[] = {
      {"250 rows and 10 more give 255", "-call addSubtex 230 -call addSubtex 10", 255},
      {"two new rows", "-call addSubtex 2", 22},
      {"rows 3 and 4 deleted", "-call deleteSubtex 3 2", 18},
      {"a count past the last row stops there", "-call deleteSubtex 19 10", 18},
      {"row 0 changes nothing", "-call deleteSubtex 0", 20},
      {"a float changes nothing", "-call deleteSubtex 2.5", 20},
      {"three arguments change nothing", "-call deleteSubtex 1 2 3", 20},
      {"writing texmap_num leaves the count", "-prop texmap_num=7", 20},
      {"every row disabled, deleteUnused empties the table", disableAll + " -call deleteUnused", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = 0;
    // The last -prop prints the count after the case's own calls have run.
    const std::string out = hostprobe("TeskMultiSubTex " + c.args + " -prop texmap_num", status);
    ASSERT_EQ(status, 0) << out;
    // The newline belongs to the match, so an expected 22 doesn't pass on a count such as 220.
    EXPECT_NE(out.find("texmap_num = " + std::to_string(c.rows) + "\n"), std::string::npos) << out;
  }
}

// The rows' IDs after the mixin's calls, in process.
TEST(MultiMap, ScriptedRowsKeepTheirOrderAndContinueTheIds) {
  auto ids = [](TeskMultiMap* m) {
    std::vector<int> v;
    // Counts the block's ID array itself rather than asking for texmap_num, so the check doesn't
    // rest on that property.
    for (int i = 0; i < m->pblock->Count(mm_texmap_id); i++) v.push_back(m->pblock->GetInt(mm_texmap_id, 0, i));
    return v;
  };
  auto range = [](int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; i++) v.push_back(i);
    return v;
  };
  struct Case {
    const char* label;
    FunctionID fn;
    FPParams args;
    std::vector<int> expect;
  } cases[] = {
      {"addSubtex 2 gives IDs 21 and 22", mm_addSubtex, {FPValue::Int(2)}, range(1, 22)},
      {"deleteSubtex 3 2: the old rows 5 to 20 become 3 to 18", mm_deleteSubtex, {FPValue::Int(3), FPValue::Int(2)},
       [&] {
         // Rows 3 and 4 are left out and the later ones move up with their IDs unchanged: 18
         // entries, the third being 5. Deleting doesn't renumber.
         std::vector<int> v{1, 2};
         for (int i = 5; i <= 20; i++) v.push_back(i);
         return v;
       }()},
      {"deleteSubtex 19 10 deletes two", mm_deleteSubtex, {FPValue::Int(19), FPValue::Int(10)}, range(1, 18)},
      {"deleteSubtex of a float changes nothing", mm_deleteSubtex, {FPValue::Float(2)}, range(1, 20)},
      {"deleteUnused with every row on changes nothing", mm_deleteUnused, {}, range(1, 20)},
  };
  // Not const, because Invoke takes a pointer to the arguments that may be written through.
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Map m;
    ASSERT_TRUE(m.map);
    FPValue result;
    FPInterface* fpi = static_cast<TeskMultiMapFPInterface*>(m.map);
    // Arguments the map rejects still give FPS_OK and merely leave the rows alone, so the status
    // doesn't tell a caller whether anything changed.
    EXPECT_EQ(fpi->Invoke(c.fn, result, &c.args), FPS_OK);
    EXPECT_EQ(ids(m.map), c.expect);
  }
  Map m;
  FPValue result;
  // Only the function ID is checked here: 9 is not one the map publishes.
  EXPECT_EQ(static_cast<FPInterface*>(static_cast<TeskMultiMapFPInterface*>(m.map))->Invoke(9, result), FPS_NO_SUCH_FUNCTION);
}

// The map through hostprobe -eval on the renderer's shade context, the
// shading point's fields from -sc: the same rows as on the host's own.
TEST(MultiMap, HostprobeEvaluatesTheRowOfTheShadingPointsId) {
  TUtils::TempFolder dir;
  struct Case {
    const char* label;
    std::string args;
    // The expected value of all three channels. Setting texmap_id[4] to 0 alters the fifth row,
    // whose grey is 1 - 4/20 = 0.8.
    float grey;
  } cases[] = {
      {"material index 2: ID 3", "-sc mtlNum=2", 0.9f},
      {"material index 20: ID 21, the default", "-sc mtlNum=20", 0.5f},
      {"a disabled row: the default", "-set texmap_on[2]=false -sc mtlNum=2", 0.5f},
      {"object IDs without a node: ID 0", "-set from_id=1 -set texmap_id[4]=0", 0.8f},
      {"the default colour", "-set default_color=0.25,0.25,0.25 -sc mtlNum=40", 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = 0;
    const std::string out = hostprobe("TeskMultiSubTex " + c.args + " -eval 2x2 " + dir.file("e.exr"), status);
    ASSERT_EQ(status, 0) << out;
    const TUtils::Image image = TUtils::readImage(dir.file("e.exr"));
    ASSERT_EQ(image.width, 2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(image.pixel(1, 1)[k], c.grey, 1e-6);
    EXPECT_EQ(image.pixel(1, 1)[3], 1.0f);
  }
}

// The dump is compared as text, so the order of parameters, their numbers and the way values are
// printed are part of what is checked.
TEST(MultiMap, ANewMapDumpsTheRampOfIdsAndGreys) {
  int status = 0;
  const std::string out = hostprobe("TeskMultiSubTex -dump", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("block 0 id 0 \"TeskMultiTex parameters\""), std::string::npos) << out;
  EXPECT_NE(out.find("106 \"texmap_id\" int[] = [1; 2; 3;"), std::string::npos) << out;
  EXPECT_NE(out.find("107 \"texmap_color\" rgba[] = [1,1,1; 0.95,0.95,0.95;"), std::string::npos) << out;
  EXPECT_LT(out.find("\"from_id\""), out.find("\"texmap_on\""));
  // The script aliases of a new map name the rows' entries; texmap_on_N is the texture switch.
  const std::string set = hostprobe("TeskMultiSubTex -set id_3=70 -set color_20=1,0,0 -set texmap_on_2=false -dump", status);
  ASSERT_EQ(status, 0) << set;
  // Alias numbers start at 1 where array indices start at 0: id_3 writes index 2 and color_20 the
  // last entry.
  EXPECT_NE(set.find("106 \"texmap_id\" int[] = [1; 2; 70; 4;"), std::string::npos) << set;
  EXPECT_NE(set.find("0.1,0.1,0.1; 1,0,0]"), std::string::npos) << set;
  EXPECT_NE(set.find("109 \"texmap_mapOn\" bool[] = [true; false; true;"), std::string::npos) << set;
  // The texture switch changed by texmap_on_2 is parameter 109; the row switches in 105 must all
  // stay as they were, despite the similar name.
  EXPECT_NE(set.find("105 \"texmap_on\" bool[] = [true; true; true;"), std::string::npos) << set;
}

// scenes/hostmultimap.json: four faces of material IDs 1 to 4 and two
// nodes of object IDs 2 and 3, each emitting its row's colour, which the
// map gives alike on the host's own shade context.
TEST(MultiMap, TheScenesFacesAndNodesShowTheirRowsColours) {
  TUtils::TempFolder dir;
  const std::string out = dir.file("mm.exr");
  // Both plugin folders go into one -plugindir argument, separated by a semicolon.
  const TUtils::RunResult r = TUtils::runRender("-q -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" +
                                                TESK_TEST_PLUGIN_DIR + "\" -o " + out + " " + TESK_SOURCE_DIR +
                                                "/scenes/hostmultimap.json");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const TUtils::Image image = TUtils::readImage(out);
  ASSERT_EQ(image.width, 320);
  struct Case {
    const char* label;
    int x, y;
    bool byObject;
    int id;  // the material index + 1, or the object ID
    Color colour;
  } cases[] = {
      {"face 1", 35, 125, false, 1, Color(0.9f, 0.2f, 0.15f)},  {"face 2", 105, 125, false, 2, Color(0.95f, 0.75f, 0.2f)},
      {"face 3", 35, 55, false, 3, Color(0.2f, 0.65f, 0.3f)},   {"face 4", 105, 55, false, 4, Color(0.2f, 0.35f, 0.9f)},
      {"object 2", 222, 55, true, 2, Color(0.85f, 0.3f, 0.85f)}, {"object 3", 222, 125, true, 3, Color(0.3f, 0.85f, 0.85f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const float* p = image.pixel(c.x, c.y);
    // Compared exactly. This holds only if the image keeps full 32-bit floats, as a value like 0.9
    // changes in a half float.
    EXPECT_EQ(p[0], c.colour.r);
    EXPECT_EQ(p[1], c.colour.g);
    EXPECT_EQ(p[2], c.colour.b);
    // The same row on the host's own context.
    Map m;
    // The new map differs from its defaults only in the lookup mode and this one row's colour, so
    // a match with the pixel comes from the same row being chosen.
    m.pb()->SetValue(mm_from_id, 0, c.byObject ? 1 : 0);
    m.pb()->SetValue(mm_texmap_color, 0, c.colour, c.id - 1);
    Interval valid = FOREVER;
    m.map->Update(0, valid);
    Context sc;
    ObjectNode node(ULONG(c.id));
    // Only the field for the mode in use is set: the node for object IDs, the material index, one
    // less than the ID, for faces.
    if (c.byObject) sc.node = &node;
    else sc.mtlNum = c.id - 1;
    const AColor e = m.map->EvalColor(sc);
    EXPECT_EQ(e.r, p[0]);
    EXPECT_EQ(e.g, p[1]);
    EXPECT_EQ(e.b, p[2]);
  }
}

}  // namespace
