// The two elements of mattechannels2011 through the host's loader, in
// process: the channels setupChannels registers and the chain it heads,
// the channel operations (accumulation modes, the coverage divide, the
// antialiasing values), the saved chunks (chunk 9000 and its absence, list
// chunks with a name table), the "TeskMultiMatte" mixin; and hostprobe's
// -dump, -dialog and -prop of them.
#include "host/lights/mattechannels/MatteChannels.h"
#include "host/lights/mattechannels/TeskObjectSelectElement.h"
#include "platform/core/TeskChannelBuffer.h"
#include "platform/core/TeskContext.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/NameChunk.h"
#include "platform/host/sdk/NameTab.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace TUtils;

namespace {

// The folder comes from the TESK_HOST_PLUGIN_DIR macro, so these tests create their elements from
// the plug-in library of the build, by class name.
HostPluginManager& library() {
  return loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/mattechannels2011.so");
}

// Creates an element by class name through the library's registry and releases it at scope end. An
// unknown name leaves e null, which is why tests assert e before using it. T is not checked
// against the name: the caller must pass the class that the name really creates.
template <class T>
struct Made {
  T* e = nullptr;
  explicit Made(const char* cls) {
    const HostClass* c = library().registry().find(cls);
    // Create's result is taken as Animatable* first and only then cast down to T, so the compiler
    // can adjust the address if T has several bases.
    if (c) e = static_cast<T*>(static_cast<Animatable*>(c->desc->Create(FALSE)));
  }
  ~Made() {
    // The element is released through the host's DeleteMe, not delete. A copied Made would release
    // the same element twice, so hand out e and not the wrapper.
    if (e) e->DeleteMe();
  }
};

using ObjectSelect = Made<TeskObjectSelectElement>;
using MultiMatte = Made<MatteChannels>;

// A shader that only counts its calls: the chain's previous head.
struct CountingShader : TeskIntersectionShader {
  // Does not pass the call on, so calls is exactly the number of times the element in front
  // chained to it.
  void shade(TeskContext&) override { calls++; }
  int calls = 0;
};

// Normal mode must add one channel and raw mode three, behind whatever the renderer already holds.
// The third case shows the naming rule for an empty element name: the main channel reports a null
// name, while the other two keep their bare suffixes.
TEST(ObjectSelectChannels, NormalRegistersOneChannelRawThreeInOrder) {
  struct Case {
    const char* label;
    const char* name;
    int mode;
    std::vector<std::string> channels;  // "(null)" for no name
  } cases[] = {
      {"normal", "x", objectSelectNormal, {"x"}},
      {"raw", "x", objectSelectRaw, {"x", "x_filter", "x_alpha"}},
      {"raw without a name", "", objectSelectRaw, {"(null)", "_filter", "_alpha"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectSelect os("TeskObjectSelect");
    ASSERT_NE(os.e, nullptr);
    os.e->SetElementName(c.name);
    os.e->pblock->SetValue(os_mode, 0, c.mode);
    TRenderer renderer;
    CountingShader before;
    renderer.intersectionShader = &before;
    RegionChannelCallback* other = nullptr;
    // This null entry takes index 0, so the element's first channel lands at 1. Without it, code
    // that assumed the element starts at 0 would pass unnoticed; it is also why the checks below
    // read index i + 1.
    renderer.channelCallbacks.append(other);  // a channel someone appended first
    os.e->attachToRenderer(&renderer);
    // Two entries in normal mode and four in raw mode. It is an ASSERT because the loop below
    // indexes the list by these counts.
    ASSERT_EQ(renderer.channelCallbacks.count(), int(c.channels.size()) + 1);
    for (size_t i = 0; i < c.channels.size(); i++) {
      const char* n = renderer.channelCallbacks[int(i) + 1]->channelName();
      // A std::string may not be built from a null pointer, so a missing name is turned into the
      // text "(null)" first.
      EXPECT_EQ(n ? std::string(n) : "(null)", c.channels[i]);
      EXPECT_EQ(renderer.channelCallbacks[int(i) + 1]->getChannelId(), channelTypeElement);
    }
    EXPECT_EQ(os.e->indexA, 1);
    // The coverage channel is stored as an index into the renderer's list: 1 for the first channel
    // plus 2 gives 3 in raw mode. In normal mode there is none, marked by -1.
    EXPECT_EQ(os.e->colorChannel.alphaChannel, c.mode == objectSelectRaw ? 3 : -1);
    EXPECT_EQ(renderer.channelCallbacks[1]->valueKind(), channelValueColor);
    if (c.mode == objectSelectRaw) EXPECT_EQ(renderer.channelCallbacks[3]->valueKind(), channelValueFloat);
    // The element heads the chain; the old head is its next shader.
    EXPECT_EQ(renderer.intersectionShader, static_cast<TeskIntersectionShader*>(os.e));
    EXPECT_EQ(os.e->nextShader, &before);
    TeskContext rc;
    os.e->shade(rc);  // no channel buffer lent: it only chains
    EXPECT_EQ(before.calls, 1);
  }
}

// Follows one pixel through the three raw channels: samples are added, the sums are scaled by the
// filter weight, and the colour is divided by the coverage on reading. Red runs 0.8 + 0.8 = 1.6,
// times 0.25 = 0.4, divided by 0.5 = 0.8 again, so a half-covered pixel still reads the full
// colour.
TEST(ObjectSelectChannels, RawReadDividesByCoverageAndAntialiasValues) {
  for (int antialias : {0, 1}) {
    SCOPED_TRACE(antialias ? "consider_for_antialiasing on" : "off");
    ObjectSelect os("TeskObjectSelect");
    ASSERT_NE(os.e, nullptr);
    os.e->pblock->SetValue(os_mode, 0, objectSelectRaw);
    os.e->pblock->SetValue(os_consider_for_antialiasing, 0, antialias);
    TRenderer renderer;
    os.e->attachToRenderer(&renderer);
    RegionChannelCallback *a = renderer.channelCallbacks[0], *b = renderer.channelCallbacks[1],
                          *c = renderer.channelCallbacks[2];
    // Two of four samples selected: a sum of 2 x colour over a coverage of 0.5.
    float colour[3] = {0.8f, 0.4f, 0.2f}, covered[3] = {1, 1, 1}, sumA[3] = {}, sumB[3] = {}, sumC[1] = {};
    for (int s = 0; s < 2; s++) {
      a->addWeightedColor(sumA, colour, TUtils::Color(1.0f), channelAccumulateSample);
      b->addWeightedColor(sumB, covered, TUtils::Color(1.0f), channelAccumulateSample);
      c->addWeightedColor(sumC, covered, TUtils::Color(1.0f), channelAccumulateSample);
    }
    for (RegionChannelCallback* cb : {a, b}) cb->scaleWeighted(cb == a ? sumA : sumB, TUtils::Color(0.25f), channelAccumulateSample);
    c->scaleWeighted(sumC, TUtils::Color(0.25f), channelAccumulateSample);
    ChannelBuffer table[3] = {{sumA, 1}, {sumB, 1}, {sumC, 1}};
    // Each buffer gets the whole table, because reading the colour channel needs the coverage held
    // in another channel's buffer. The table order must match the renderer's list, as the coverage
    // is found by its index there, here 2.
    for (ChannelBuffer& t : table) t.table = table, t.tableCount = 3;
    float out[4] = {};
    a->readPixel(0, 0, out, nullptr, &table[0], 0, 0);
    EXPECT_FLOAT_EQ(out[0], 0.8f);
    EXPECT_FLOAT_EQ(out[2], 0.2f);
    float alpha = 0;
    c->readPixel(0, 0, &alpha, nullptr, &table[2], 2, 0);
    // The coverage channel itself reads back undivided: 2 samples x 0.25 = 0.5.
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    // Zero coverage leaves the value undivided; a NaN divides.
    for (float coverage : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
      // Writing sumC is enough to change the next colour read, since the table points at it. A
      // guard written as coverage > 0 would fail the NaN case: that comparison is false for NaN,
      // and the result would stay 0.4 instead of becoming NaN.
      sumC[0] = coverage;
      a->readPixel(0, 0, out, nullptr, &table[0], 0, 0);
      EXPECT_EQ(std::isnan(out[0]), std::isnan(coverage));
      if (coverage == 0) EXPECT_FLOAT_EQ(out[0], 0.4f);  // the filtered sum itself
    }
    // Mode "whole": the value is the pixel's, copied.
    float whole[3] = {9, 9, 9};
    // The buffer starts at 9 to tell copying from adding: adding would give 9.4 for green. The
    // scale by 0.25 must then leave it alone, or 0.4 would become 0.1.
    a->addWeightedColor(whole, colour, TUtils::Color(1.0f), channelAccumulateWhole);
    a->scaleWeighted(whole, TUtils::Color(0.25f), channelAccumulateWhole);
    EXPECT_FLOAT_EQ(whole[1], 0.4f);
    // Filled with 7 so that a component left unwritten shows up. With the option off, all four
    // must still be set to zero.
    float aa[4] = {7, 7, 7, 7};
    a->antialiasValue(aa, colour);
    EXPECT_EQ(std::vector<float>(aa, aa + 4), antialias ? std::vector<float>({0.8f, 0.4f, 0.2f, 0}) : std::vector<float>(4, 0.0f));
    // The filter channel gives zeros whatever the option says; when it is on, aa still holds the
    // colour from the call before, so the zeros have to be written.
    b->antialiasValue(aa, colour);
    EXPECT_EQ(std::vector<float>(aa, aa + 4), std::vector<float>(4, 0.0f));
    const float half = 0.5f;
    // The coverage is a single float and goes to the fourth component, leaving the three colour
    // components at zero.
    c->antialiasValue(aa, &half);
    EXPECT_EQ(std::vector<float>(aa, aa + 4), antialias ? std::vector<float>({0, 0, 0, 0.5f}) : std::vector<float>(4, 0.0f));
  }
}

// An element saved, then loaded into a new one, post-load callbacks run.
template <class T>
bool reload(T* from, T* into, std::vector<unsigned char>* bytesOut = nullptr) {
  // A failed save is recorded but does not stop the function, whereas a bad header returns false
  // before anything is loaded. The post-load callbacks run after Load whatever its result, so
  // fix-ups that wait for the whole file are part of what the tests see.
  ChunkWriter w;
  EXPECT_EQ(from->Save(&w), IO_OK);
  std::vector<unsigned char> bytes = w.fileBytes();
  if (bytesOut) *bytesOut = bytes;
  ChunkReader r(bytes, "element");
  if (!r.checkHeader()) return false;
  const IOResult res = into->Load(&r);
  r.runPostLoadCallbacks();
  return res == IO_OK;
}

// First a round trip shows that a file written now keeps colour mapping on. Then two hand-written
// files without the chunk must both load with it off, while their name is still read.
TEST(ObjectSelectChunks, AFileWithoutChunk9000TurnsColourMappingOff) {
  ObjectSelect saved("TeskObjectSelect"), loaded("TeskObjectSelect");
  ASSERT_TRUE(saved.e && loaded.e);
  saved.e->SetElementName("sel");
  ASSERT_TRUE(reload(saved.e, loaded.e));
  EXPECT_EQ(loaded.e->pblock->GetInt(re_colorMapping), 1);
  EXPECT_STREQ(loaded.e->name.data(), "sel");

  struct Case {
    const char* label;
    bool withFxChunk;
  } cases[] = {{"old layout: the effect's data alone", false}, {"new layout without chunk 9000", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChunkWriter w;
    // The same name chunk is written either inside the effect's chunk or directly at the top
    // level; the loader has to accept both. BeginChunk and EndChunk depend on the same flag so
    // that they stay paired.
    if (c.withFxChunk) w.BeginChunk(kObjectSelectFxChunk);
    saveNameChunk(&w, CStr("old"));
    if (c.withFxChunk) w.EndChunk();
    ObjectSelect old("TeskObjectSelect");
    ChunkReader r(w.fileBytes(), "old element");
    ASSERT_TRUE(r.checkHeader());
    EXPECT_EQ(old.e->Load(&r), IO_OK);
    r.runPostLoadCallbacks();
    // A new element has color_mapping on, as the dump further down shows, so the 0 can only come
    // from loading.
    EXPECT_EQ(old.e->pblock->GetInt(re_colorMapping), 0);
    EXPECT_EQ(old.e->colorMappingValid, 1);
    EXPECT_STREQ(old.e->name.data(), "old");
  }
}

// A host scene of nodes a, b (render ids 5, 7), a group g holding c (11) and
// a node hidden for rendering.
struct ListScene : HostScene {
  // Ids go up by 2 from 5, which also gives g 9 and the hidden node 13. Both are distinct from the
  // others, so they would stand out if they slipped into a list of render ids.
  ListScene() {
    int id = 5;
    for (const char* name : {"a", "b", "g", "c", "hidden"}) {
      HostSceneNode* n = newNode(name);
      n->renderID = id;
      id += 2;
    }
    find("g")->groupHead = TRUE;
    setParent(find("c"), find("g"));
    find("hidden")->renderHidden = TRUE;
  }
};

// Runs a list getter and joins the node names with commas. An undefined value gives "undefined"
// and an empty list gives "", so the two can be told apart; a null entry appears as "null".
std::string names(MatteChannels* e, FunctionID getter) {
  FPValue v;
  EXPECT_EQ(e->Invoke(getter, v), FPS_OK);
  if (v.isUndefined()) return "undefined";
  std::string s;
  for (INode* n : v.nodes) s += std::string(s.empty() ? "" : ",") + (n ? n->GetName() : "null");
  return s;
}

// Takes the three lists through scripting, the render ids made from them, a save and reload, and
// an older file layout. The scene is declared first and so outlives the elements whose lists point
// at its nodes.
TEST(MultiMatteLists, ScriptingSavingAndNameTables) {
  ListScene scene;
  MultiMatte m("MultiMatteElement");
  ASSERT_NE(m.e, nullptr);
  EXPECT_STREQ(m.e->ElementName(), "MultiMatteElement");
  auto* mixin = static_cast<FPMixinInterface*>(m.e->GetInterface(multiMatteInterfaceID()));
  ASSERT_NE(mixin, nullptr);
  EXPECT_EQ(mixin->GetDesc()->internal_name, "TeskMultiMatte");
  FPValue v;
  EXPECT_EQ(m.e->Invoke(mm_getGreenListType, v), FPS_OK);
  EXPECT_EQ(v.i, 1);  // new lists include
  EXPECT_EQ(m.e->Invoke(12, v), FPS_NO_SUCH_FUNCTION);
  FPParams nodes{FPValue::Nodes({scene.find("b"), scene.find("g")})}, zero{FPValue::Int(0)};
  EXPECT_EQ(m.e->Invoke(mm_setRedList, v, &nodes), FPS_OK);
  EXPECT_EQ(m.e->Invoke(mm_setBlueListType, v, &zero), FPS_OK);
  EXPECT_EQ(names(m.e, mm_getRedList), "b,g");
  EXPECT_EQ(m.e->Invoke(mm_getBlueListType, v), FPS_OK);
  EXPECT_EQ(v.i, 0);
  // The scripted lists hold nodes, while the selection checks work on render ids, so readOptions
  // has to run after a list changes and before the ids are checked. Here b gives 7 and g gives 11
  // from its member c; g's own 9 does not appear.
  m.e->readOptions();
  EXPECT_EQ(m.e->groups[0].renderIds.ids, (std::vector<int>{7, 11}));  // the group through its member
  EXPECT_TRUE(m.e->selects(0, 11, 0));
  EXPECT_FALSE(m.e->selects(0, 5, 0));
  // Render id 5 is not in the red list, but the third argument matches the red id, 1 by default,
  // and either match is enough. The other calls pass 0, which matches none of the default ids 1, 2
  // and 3.
  EXPECT_TRUE(m.e->selects(0, 5, 1));  // red's id 1
  EXPECT_TRUE(m.e->selects(2, -1, 0)) << "an empty exclude list selects every sample";
  EXPECT_FALSE(m.e->selects(1, 5, 0)) << "an empty include list selects nothing";

  // A null entry and a node hidden for rendering add no id.
  FPParams withGaps{FPValue::Nodes({nullptr, scene.find("hidden"), scene.find("a")})};
  EXPECT_EQ(m.e->Invoke(mm_setGreenList, v, &withGaps), FPS_OK);
  m.e->readOptions();
  EXPECT_EQ(m.e->groups[1].renderIds.ids, (std::vector<int>{5}));
  EXPECT_EQ(m.e->Invoke(mm_setGreenList, v, &nodes), FPS_OK);

  MultiMatte loaded("MultiMatteElement");
  ASSERT_TRUE(reload(m.e, loaded.e));
  EXPECT_EQ(names(loaded.e, mm_getRedList), "b,g");
  // The type set to 0 by script before saving comes back as a cleared include flag, so an exclude
  // list does not turn into an include list on reload.
  EXPECT_FALSE(loaded.e->groups[2].nodes.TestFlag(NT_INCLUDE));

  // An older file: the green list as a name table.
  ChunkWriter w;
  saveNameChunk(&w, CStr("older"));
  // The name table sits in its own chunk inside the green list's chunk, so two EndChunk calls are
  // needed to close it.
  w.BeginChunk(kGreenListChunk);
  w.BeginChunk(kNameTabChunk);
  NameTab tab;
  tab.AddName("c");
  tab.AddName("a");
  // No scene node has this name. It must be dropped without leaving a null entry, and the names
  // that are found keep the table's order, c before a.
  tab.AddName("nobody");
  EXPECT_EQ(tab.Save(&w), IO_OK);
  w.EndChunk();
  w.EndChunk();
  MultiMatte older("MultiMatteElement");
  ChunkReader r(w.fileBytes(), "older element");
  ASSERT_TRUE(r.checkHeader());
  EXPECT_EQ(older.e->Load(&r), IO_OK);
  EXPECT_EQ(names(older.e, mm_getGreenList), "c,a");
  EXPECT_STREQ(older.e->name.data(), "older");
}

// hostprobe on the build's host plug-in folder.
std::string probe(const std::string& args, int& status) {
  // args is pasted into the command unquoted, so one string can carry several options. The
  // program's output is returned and its exit status goes to status.
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args, status);
}

// The whole text is compared, so a changed id, default, name or position of a parameter fails
// here. The order is not numeric: 9 comes before 8, and 102 before 100.
TEST(MatteChannelsProbe, DumpsListBothBlocksInOrder) {
  struct Case {
    const char* cls;
    const char* dump;
  } cases[] = {
      {"TeskObjectSelect", R"(TeskObjectSelect (render element, 0x674e38df, 0x797b7c2d): 1 references, 1 parameter blocks
  block 0 id 0 "TeskObjectSelect parameters" (15 parameters)
    0 "enabled" bool = true
    1 "filterOn" bool = true
    2 "atmosphereOn" bool = true
    3 "shadowOn" bool = true
    4 "elementName" string = "TeskObjectSelect"
    5 "bitmap" bitmap = ""
    9 "teskFrameBuffer" bool = true
    8 "color_mapping" bool = true
    21 "multiplier" float = 1
    102 "mode" int = 0
    100 "object_id" int = 1
    101 "use_material_id" bool = false
    13 "invert_selection" bool = false
    25 "consider_for_antialiasing" bool = false
    30 "affect_matte_objects" bool = true
)"},
      {"MultiMatteElement", R"(MultiMatteElement (render element, 0x963a9436, 0x30d57a4a): 1 references, 1 parameter blocks
  block 0 id 0 "Matte render element parameters" (15 parameters)
    0 "enabled" bool = true
    1 "filterOn" bool = true
    2 "atmosphereOn" bool = true
    3 "shadowOn" bool = true
    4 "elementName" string = "MultiMatteElement"
    5 "bitmap" bitmap = ""
    9 "teskFrameBuffer" bool = true
    24 "R_gbufIDOn" bool = true
    25 "R_gbufID" int = 1
    26 "G_gbufIDOn" bool = true
    27 "G_gbufID" int = 2
    28 "B_gbufIDOn" bool = true
    29 "B_gbufID" int = 3
    30 "MatID" bool = false
    32 "affect_matte_objects" bool = true
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    int status = 0;
    EXPECT_EQ(probe(std::string(c.cls) + " -dump", status), c.dump);
    EXPECT_EQ(status, 0);
  }
}

// A host scene of nodes a, b and a group g holding c, for hostprobe -scene.
std::string probeScene(const TempFolder& dir) {
  return dir.write("nodes.json", R"({"host_nodes": [{"name": "a"}, {"name": "b"}, {"name": "g", "group": true},
    {"name": "c", "parent": "g"}]})");
}

TEST(MatteChannelsProbe, ScriptingAndRollouts) {
  TempFolder dir;
  const std::string scene = probeScene(dir);
  int status = 0;
  // The options act from left to right: a -prop with a value sets it and prints the result, and
  // one without only prints. That is why redList and greenListType appear twice; redListType and
  // blueList show their defaults.
  EXPECT_EQ(probe("-scene " + scene + " MultiMatteElement -prop redList=a,g -prop redList -prop redListType "
                  "-prop greenListType=0 -prop greenListType -prop blueList", status),
            "redList = [a, g]\nredList = [a, g]\nredListType = 1\ngreenListType = 0\ngreenListType = 0\n"
            "blueList = []\n");
  EXPECT_EQ(status, 0);

  // The generated rollout: the block's controls from 103, the three buttons
  // 100 to 102 below them; the green one opens the host's dialog on its list.
  const std::string script = dir.write("s.txt", "exclusion exclude b,c\npress 101\n");
  const std::string shown = probe("-scene " + scene + " MultiMatteElement -prop greenList=a -dialog -script " + script, status);
  EXPECT_EQ(status, 0) << shown;
  // Each piece is searched for on its own, so neither their order nor the lines between them are
  // fixed. The three buttons are 14 apart: 12 of height plus a gap of 2.
  for (const char* line : {"rollout 0 \"TeskMtlID parameters\" at 0,0 217x", "  103 Button kind 1",
                           "  105 CustEdit kind 2", "  114 Button kind 1", "-> affect_matte_objects",
                           "  100 Button kind 1 at 4,112 209x12 style 0x50010000 \"Red include/exclude...\"",
                           "  101 Button kind 1 at 4,126 209x12 style 0x50010000 \"Green include/exclude...\"",
                           "  102 Button kind 1 at 4,140 209x12 style 0x50010000 \"Blue include/exclude...\"",
                           "rollout 1 \"About\"", "category 4000 resource 117",
                           "recorded: exclusion dialog: include [a] -> exclude 2 nodes"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;

  // The object-select element's rollout is the base's, generated from its block: controls 100 to 110.
  const std::string os = probe("TeskObjectSelect -dialog", status);
  EXPECT_EQ(status, 0) << os;
  for (const char* line : {"rollout 0 \"TeskObjectSelect parameters\"", "  100 Button kind 1", "-> teskFrameBuffer",
                           "  104 ", "-> mode", "  105 CustEdit kind 2", "-> object_id", "  110 Button kind 1",
                           "-> affect_matte_objects"})
    EXPECT_NE(os.find(line), std::string::npos) << line << "\n" << os;
}

}  // namespace
