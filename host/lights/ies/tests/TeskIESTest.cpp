// The IES light through the host's loader, in process and through
// hostprobe: its class row and block (order, defaults, control numbers),
// the colour rule, the viewports' light state against its formula, the
// host operations, the exclusion list's chunks (old and new), scripting,
// clone and the creation callback.
#include "host/lights/ies/tests/TeskIESFixture.h"
#include "host/framework/tests/HostLibraryTest.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/sdk/NameTab.h"
#include "platform/host/sdk/ObjLightDesc.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ToneOperator.h"
#include "platform/host/trender/TRenderLight.h"
#include "platform/host/tests/SceneToneOperator.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

namespace {

using TUtils::fn_getExcludeList;
using TUtils::fn_getIncludeExcludeType;
using TUtils::fn_getIncludeList;
using TUtils::fn_setExcludeList;
using TUtils::fn_setIncludeExcludeType;
using TUtils::fn_setIncludeList;

// The black body at T over its largest component, as the test works it out.
Color bodyOverMax(float kelvin) {
  // The test normalises the colour itself, so a light that wrote the raw black body, or scaled it
  // by something other than its largest component, would differ. The largest component divides by
  // itself and comes out as 1.
  const TUtils::Color c = TUtils::blackBodyColor(kelvin);
  const float top = std::max({c.r, c.g, c.b});
  return Color(c.r / top, c.g / top, c.b / top);
}

// Compares the three channels one by one. A tolerance of 0 demands exact equality, which the
// callers use for defaults and for black.
void expectColor(const Color& a, const Color& b, float tol = 1e-6f) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
}

// Turns a script result into text so that an undefined value and an empty list stay apart: the
// first gives "undefined", the second "[]". The bracket is already in the string, so a size above
// 1 means a name has been written and a comma is due: a and b give "[a,b]".
std::string nodeNames(const FPValue& v) {
  if (v.isUndefined()) return "undefined";
  std::string s = "[";
  for (INode* n : v.nodes) s += std::string(s.size() > 1 ? "," : "") + n->GetName();
  return s + "]";
}

// A scene of three nodes a, b, c.
struct ThreeNodes : HostScene {
  // The nodes exist before a light is made or loaded, so the lists under test can find them by
  // name.
  ThreeNodes() {
    for (const char* name : {"a", "b", "c"}) newNode(name);
  }
  INode* node(const char* name) { return find(name); }
};

// A viewport shading light that answers a state of its own.
class ViewportLight : public GenLight {
public:
  // Writes nothing but an intensity of 42, a value the light's own formula does not give here, so
  // a 42 in the result shows that this object answered.
  RefResult EvalLightState(TimeValue, Interval&, LightState* ls) override {
    ls->intens = 42;
    return REF_SUCCEED;
  }
  // Answers one id with the address of its own member and null for the rest. The address lets a
  // test tell a forwarded interface from one the light made itself.
  BaseInterface* GetInterface(Interface_ID id) override { return id == Interface_ID(0x1F460C2B, 0xC0614DB7) ? &mark : nullptr; }
  ExclList& GetExclusionList() override { return list; }
  void SetExclusionList(ExclList& l) override { list = l; }
  struct Mark : BaseInterface {
    Interface_ID GetID() override { return Interface_ID(0x1F460C2B, 0xC0614DB7); }
  } mark;
  ExclList list;
};

}  // namespace

TEST(TeskIES, ListsItsClassAndDumpsTheBlockInOrderWithItsDefaults) {
  int status = 0;
  // The same status variable serves both runs of the program, so it is checked after each before
  // the text is used.
  const std::string list = hostprobe("-list", status);
  ASSERT_EQ(status, 0) << list;
  const size_t row = list.find("TeskIES");
  ASSERT_NE(row, std::string::npos) << list;
  // Cuts out the class's own line, so that the type and class id are looked for beside the name
  // and not somewhere else in the list. If no newline follows, substr stops at the end of the
  // text.
  const std::string line = list.substr(row, list.find('\n', row) - row);
  EXPECT_NE(line.find("light"), std::string::npos) << line;
  EXPECT_NE(line.find("0x2eaf2f07"), std::string::npos) << line;

  const std::string out = hostprobe("TeskIES -dump", status);
  ASSERT_EQ(status, 0) << out;
  // The block's parameters in the order they must be dumped; the search below fails if two of them
  // change places.
  const char* order[] = {"enabled", "enable_viewport_shading", "show_distribution", "targeted", "target_distance",
                         "ies_file", "rotation_X", "rotation_Y", "rotation_Z", "cutoff", "shadow_bias",
                         "cast_shadows", "affect_diffuse", "affect_specular", "use_light_shape", "override_shape",
                         "shape", "height", "width", "length", "diameter", "shape_subdivs", "color_mode", "color",
                         "color_temperature", "power", "area_speculars"};
  EXPECT_EQ(std::size(order), 27u);
  // Each search starts where the last name was found, so a name that only occurs earlier is not
  // accepted. The quotes around the name keep "shape" from matching inside "override_shape" or
  // "shape_subdivs".
  size_t at = 0;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    const size_t next = out.find("\"" + std::string(name) + "\"", at);
    ASSERT_NE(next, std::string::npos) << out;
    at = next;
  }

  // From here the defaults are read in process from a fresh light, with exact comparisons, as
  // nothing has been computed from them yet.
  Light l;
  ASSERT_NE(l.light, nullptr);
  IParamBlock2* pb = l.pb();
  expectColor(pb->GetColor(ies_color, 0), Color(1, 1, 1), 0);
  EXPECT_EQ(pb->GetFloat(ies_power, 0), 1700);
  EXPECT_EQ(pb->GetFloat(ies_target_distance, 0), 200);
  EXPECT_EQ(pb->GetInt(ies_use_light_shape, 0), 1);
  EXPECT_EQ(l.light->storedWord, 0u);
  EXPECT_STREQ(l.light->fileName(), "");

  // The controls take the numbers 100 to 137 in the block's order, a spinner two.
  ParamBlockDesc2* desc = pb->GetDesc();
  // Gathers the control numbers of all parameters in block order. The 38 of them must run without
  // a gap or a repeat, so a parameter or control added in the middle shifts every number after it
  // and this test with it.
  std::vector<int> ids;
  for (int i = 0; i < desc->Count(); i++)
    for (int id : desc->GetParamDef(desc->IndextoID(i))->ctrlIDs) ids.push_back(id);
  ASSERT_EQ(ids.size(), 38u);
  for (size_t k = 0; k < ids.size(); k++) EXPECT_EQ(ids[k], int(100 + k)) << k;
}

TEST(TeskIES, ColourTemperatureWritesTheBlackBodyOverItsLargestComponent) {
  struct Case {
    const char* label;
    // The order matters: the temperature may be set before or after the mode, and both orders must
    // end with the same rule applied. A temperature set while the mode is still Color must not
    // touch the colour.
    std::vector<std::pair<ParamID, float>> sets;  // in order
    std::optional<float> kelvin;                  // the colour's black body, or white
  } cases[] = {
      {"Temperature at the default 6500 K", {{ies_color_mode, 1}}, 6500},
      {"3000 K, then Temperature", {{ies_color_temperature, 3000}, {ies_color_mode, 1}}, 3000},
      {"Temperature, then 12000 K", {{ies_color_mode, 1}, {ies_color_temperature, 12000}}, 12000},
      {"a temperature in Color mode leaves the colour", {{ies_color_temperature, 3000}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Light l;
    for (auto [id, v] : c.sets) {
      // The mode is an integer parameter and the temperature a float one, though the table holds
      // both as floats, so the mode is converted before it is set.
      if (id == ies_color_mode) l.pb()->SetValue(id, 0, int(v));
      else l.pb()->SetValue(id, 0, v);
    }
    const Color got = l.pb()->GetColor(ies_color, 0);
    expectColor(got, c.kelvin ? bodyOverMax(*c.kelvin) : Color(1, 1, 1));
    // Holds in every case: white has 1 in each channel, and a black body divided by its largest
    // component has 1 in that one.
    EXPECT_FLOAT_EQ(std::max({got.r, got.g, got.b}), 1.0f);
  }
  // The same through hostprobe.
  int status = 0;
  const std::string out = hostprobe("TeskIES -set color_mode=1 -dump", status);
  ASSERT_EQ(status, 0) << out;
  const Color body = bodyOverMax(6500);
  // The expected colour is printed with %g, so the comparison is with the dump's text to six
  // significant digits and not with the float values.
  char text[96];
  std::snprintf(text, sizeof text, "%g,%g,%g", body.r, body.g, body.b);
  EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST(TeskIES, LightStateFollowsItsFormula) {
  struct Case {
    const char* label;
    double metres;
    std::optional<float> physical;  // none: 1500
    float power;
    Color color;
    bool on;
  } cases[] = {
      {"metres, no tone operator", 1, std::nullopt, 1700, Color(1, 1, 1), true},
      {"centimetres, no tone operator", 0.01, std::nullopt, 1700, Color(1, 0.5f, 0.25f), true},
      {"metres, physical scale 3000", 1, 3000.0f, 2500, Color(0.2f, 0.4f, 0.9f), true},
      {"centimetres, physical scale 3000", 0.01, 3000.0f, 900, Color(1, 1, 1), true},
      {"off: no colour, no intensity", 1, std::nullopt, 1700, Color(1, 1, 1), false},
      {"black: a black light", 1, std::nullopt, 1700, Color(0, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The scene comes before the light, so the light is made with the host and its unit in place,
    // and goes after it, as locals are destroyed in reverse order.
    UnitScene scene(c.metres);
    // Filled only for the cases that name a physical scale. Left empty, no tone operator is made
    // and the expected value falls back to 1500.
    std::optional<SceneToneOperator> tones;
    if (c.physical) tones.emplace(*c.physical);
    Light l;
    // The light's own state: no viewport shading light answers for it.
    l.pb()->SetValue(ies_enable_viewport_shading, 0, 0);
    l.pb()->SetValue(ies_power, 0, c.power);
    l.pb()->SetValue(ies_color, 0, c.color);
    l.pb()->SetValue(ies_enabled, 0, c.on ? 1 : 0);
    LightState ls;
    // The caller asks for the extra fields by this mark, and the light must replace it with the
    // served mark, checked below.
    ls.extra = LIGHT_STATE_EXTRA_ASKED;
    Interval valid = FOREVER;
    ASSERT_EQ(l.light->EvalLightState(0, valid, &ls), REF_SUCCEED);
    EXPECT_EQ(ls.type, OMNI_LGT);
    EXPECT_EQ(ls.on, c.on ? TRUE : FALSE);
    const double P = c.physical ? *c.physical : 1500.0;
    // With power 1700 in metres and no tone operator this is 1700 / 39.47842 x pi / 1500, about
    // 0.0902. In centimetres the division by 0.01 squared makes the same power 10000 times as
    // strong, about 902.
    const double expected = c.on ? c.power / (c.metres * c.metres) / 39.47842 * M_PI / P : 0.0;
    // The tolerance is relative, so for the light that is off it is 0 and the intensity must be
    // exactly 0. The black light still has the intensity of the formula; only its colour is black.
    EXPECT_NEAR(ls.intens, expected, 1e-5 * expected);
    const float mean = (c.color.r + c.color.g + c.color.b) / 3;
    // The colour is divided by the mean of its channels, so the state's colour has a mean of 1:
    // (1, 0.5, 0.25) has the mean 0.5833 and becomes about (1.714, 0.857, 0.429). A mean of 0
    // cannot be divided by, so black is expected as plain black.
    if (c.on && mean > 0) {
      EXPECT_NEAR((ls.color.r + ls.color.g + ls.color.b) / 3, 1.0f, 1e-6f);
      expectColor(ls.color, Color(c.color.r / mean, c.color.g / mean, c.color.b / mean));
    } else {
      expectColor(ls.color, Color(0, 0, 0), 0);
    }
    EXPECT_EQ(ls.extra, LIGHT_STATE_EXTRA_SERVED);
    EXPECT_EQ(ls.shape, 1);
    EXPECT_EQ(ls.attenEnd, 1e20f);
    EXPECT_EQ(ls.shadow, TRUE);
  }
}

TEST(TeskIES, ViewportShadingLightAnswersWhenItExistsAndIsOn) {
  Light l;
  auto* vl = new ViewportLight;
  // Puts the test's own viewport light in reference 1, the slot the light forwards its state and
  // interfaces from.
  l.light->ReplaceReference(1, vl);
  ASSERT_EQ(l.light->viewportLight, vl);
  LightState ls;
  Interval valid = FOREVER;
  l.light->EvalLightState(0, valid, &ls);
  EXPECT_EQ(ls.intens, 42);
  EXPECT_EQ(l.light->GetInterface(Interface_ID(0x1F460C2B, 0xC0614DB7)), &vl->mark);
  // Another id, and an id the viewport light answers null for, are the light's own.
  EXPECT_EQ(l.light->GetInterface(Interface_ID(0x27CE27AE, 0x376451AF)), nullptr);
  EXPECT_NE(l.light->GetInterface(TUtils::renderLightInterfaceID()), nullptr);
  l.pb()->SetValue(ies_enable_viewport_shading, 0, 0);
  // The state still holds 42 from the call above, so the check after this also shows that the
  // light wrote an intensity of its own.
  l.light->EvalLightState(0, valid, &ls);
  EXPECT_NE(ls.intens, 42);
}

TEST(TeskIES, HostOperationsAnswerAsALightThatKeepsNothingElse) {
  UnitScene scene(1);
  Light l;
  GenLight* g = l.light;
  Interval valid = FOREVER;
  EXPECT_EQ(g->Type(), 2);
  EXPECT_TRUE(g->IsDir());
  EXPECT_EQ(g->GetSpotShape(), 1);
  EXPECT_EQ(g->GetDecayType(), 2);
  EXPECT_EQ(g->GetShadowType(), 0xFFFF);
  EXPECT_EQ(g->GetShadow(), 1);
  EXPECT_EQ(g->GetIntensity(0, valid), 1.0f);
  EXPECT_EQ(g->GetHotspot(0, valid), 0.0f);
  EXPECT_FALSE(g->IsSpot());
  // The setters of the light interface write to the parameter block and the getters read it back,
  // so the block stays the single store of these values.
  g->Enable(0);
  EXPECT_EQ(l.pb()->GetInt(ies_enabled, 0), 0);
  EXPECT_FALSE(g->GetUseLight());
  g->SetTDist(0, 55);
  EXPECT_EQ(g->GetTDist(0, valid), 55);
  g->SetRayBias(0, 0.5f);
  EXPECT_EQ(g->GetRayBias(0, valid), 0.5f);
  g->SetAffectSpecular(FALSE);
  EXPECT_FALSE(g->GetAffectSpecular());
  g->SetRGBColor(0, Point3(0, 0, 0));  // no effect
  expectColor(l.pb()->GetColor(ies_color, 0), Color(1, 1, 1), 0);
  // The render-time descriptor, its renderer part found by the renderer's id alone.
  ObjLightDesc* desc = g->CreateLightDesc(nullptr);
  ASSERT_NE(desc, nullptr);
  EXPECT_NE(desc->GetInterface(TUtils::renderLightWithChannelsID()), nullptr);
  EXPECT_EQ(desc->GetInterface(Interface_ID(0x0000FFFF, 0x12122006)), nullptr);
  // The descriptor is the caller's to delete, while the light made by NewLight below goes through
  // DeleteMe.
  delete desc;
  GenLight* made = g->NewLight(0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassID(), l.light->ClassID());
  made->DeleteMe();

  // The creation callback: bound to the light it stops at the first point.
  CreateMouseCallBack* cb = l.light->GetCreateMouseCallBack();
  Matrix3 m;
  // The points count from 0: only the first one ends the creation, and a second point, a move or a
  // free move goes on. The callback is called here without a viewport, and an abort is answered as
  // an abort.
  struct Case {
    int msg, point, answer;
  } cases[] = {{MOUSE_POINT, 0, CREATE_STOP}, {MOUSE_POINT, 1, CREATE_CONTINUE}, {MOUSE_MOVE, 0, CREATE_CONTINUE},
               {MOUSE_ABORT, 0, CREATE_ABORT}, {MOUSE_FREEMOVE, 0, CREATE_CONTINUE}};
  for (const Case& c : cases) EXPECT_EQ(cb->proc(nullptr, c.msg, c.point, 0, IPoint2(), m), c.answer) << c.msg;
}

TEST(TeskIES, ScriptingReachesTheListOperations) {
  ThreeNodes scene;
  INode *a = scene.node("a"), *b = scene.node("b");
  Light l;
  auto* fpi = static_cast<FPInterface*>(l.light->GetInterface(TUtils::renderLightInterfaceID()));
  ASSERT_NE(fpi, nullptr);
  // Invokes one function by its id and hands back its result, failing the test if the call is not
  // accepted. The parameters are taken by value because Invoke wants a pointer to them.
  auto call = [&](FunctionID id, FPParams p = {}) {
    FPValue v;
    EXPECT_EQ(fpi->Invoke(id, v, &p), FPS_OK) << id;
    return v;
  };
  // A new light has an empty list that excludes, so the include list reads as undefined and not as
  // empty. There is one list with a flag: setting either kind replaces the nodes and turns the
  // flag, and the getter of the other kind then answers undefined.
  EXPECT_EQ(nodeNames(call(fn_getExcludeList)), "[]");
  EXPECT_EQ(nodeNames(call(fn_getIncludeList)), "undefined");
  EXPECT_EQ(call(fn_getIncludeExcludeType).i, 3);
  call(fn_setIncludeList, {FPValue::Nodes({a, b})});
  EXPECT_EQ(nodeNames(call(fn_getIncludeList)), "[a,b]");
  EXPECT_EQ(nodeNames(call(fn_getExcludeList)), "undefined");
  EXPECT_TRUE(l.light->Include());
  call(fn_setExcludeList, {FPValue::Nodes({b})});
  EXPECT_EQ(nodeNames(call(fn_getExcludeList)), "[b]");
  EXPECT_FALSE(l.light->Include());
  call(fn_setIncludeExcludeType, {FPValue::Int(2)});
  EXPECT_EQ(call(fn_getIncludeExcludeType).i, 2);
  call(fn_setIncludeExcludeType, {FPValue::Int(7)});  // not a type: kept
  EXPECT_EQ(call(fn_getIncludeExcludeType).i, 2);
  // The host's list operations: the light's own list, replaced by assignment.
  ExclList given;
  given.AddNode(a);
  // Without this flag the list would be one that excludes, and the include getter below would
  // answer undefined.
  given.SetFlag(NT_INCLUDE);
  l.light->SetExclusionList(given);
  // Both accessors must give the same object, so a change made through one is seen through the
  // other.
  EXPECT_EQ(l.light->GetExclList(), &l.light->GetExclusionList());
  EXPECT_EQ(nodeNames(call(fn_getIncludeList)), "[a]");
  EXPECT_TRUE(l.light->Include());
  // Leaves the list excluding b, which is the node the merge further down has to replace.
  call(fn_setExcludeList, {FPValue::Nodes({b})});
  FPValue v;
  // An id outside the published functions is refused with its own code; the call passes no
  // parameters at all.
  EXPECT_EQ(fpi->Invoke(6, v), FPS_NO_SUCH_FUNCTION);

  // A merge maps the list's nodes to the merged ones.
  RemapDir merge;
  merge.AddEntry(b, a);
  // The message carries the address of the map in its part id, so the map must live until the call
  // returns. With b mapped to a, the list [b] becomes [a].
  PartID part = reinterpret_cast<PartID>(&merge);
  EXPECT_EQ(l.light->NotifyRefChanged(FOREVER, nullptr, part, REFMSG_NODE_HANDLE_CHANGED), REF_STOP);
  EXPECT_EQ(nodeNames(call(fn_getExcludeList)), "[a]");

  // hostprobe finds the functions by name on a scene's nodes.
  TUtils::TempFolder dir;
  const std::string sceneFile = dir.write("s.json", R"({"host_nodes": [{"name": "a"}, {"name": "b"}]})");
  int status = 0;
  // The calls run in the order given on one light, so the include list is set before both getters
  // read it. The program writes a comma and a space between names, unlike nodeNames above.
  const std::string out = hostprobe("TeskIES -scene " + sceneFile +
                                        " -call setIncludeList a,b -call getIncludeList -call getExcludeList"
                                        " -call setIncludeExcludeType 1 -call getIncludeExcludeType",
                                    status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("getIncludeList = [a, b]"), std::string::npos) << out;
  EXPECT_NE(out.find("getExcludeList = undefined"), std::string::npos) << out;
  EXPECT_NE(out.find("getIncludeExcludeType = 1"), std::string::npos) << out;
}

// Chunks: the exclusion list and the stored word round trip; an older
// file's node names (chunk 0x100) fill the list by names; a stored word of
// another size and a list whose count is more than it holds fail the load.
TEST(TeskIES, ChunksOldAndNew) {
  ThreeNodes scene;
  Light l;
  l.light->GetExclusionList().AddNode(scene.node("c"));
  l.light->storedWord = 0xC0FFEE;
  ChunkWriter saved;
  ASSERT_EQ(l.light->Save(&saved), IO_OK);
  std::vector<USHORT> ids;
  ChunkReader back(saved.fileBytes(), "light.thost");
  ASSERT_TRUE(back.checkHeader());
  // A first pass over the bytes reads the chunk ids alone, without their contents. A second reader
  // then starts from the beginning for the real load.
  while (back.OpenChunk() == IO_OK) {
    ids.push_back(back.CurChunkID());
    back.CloseChunk();
  }
  EXPECT_EQ(ids, (std::vector<USHORT>{0x200, 0x300}));
  // The light is made as one being loaded, and its list and word must come from the file.
  Light loaded(TRUE);
  ChunkReader in(saved.fileBytes(), "light.thost");
  ASSERT_TRUE(in.checkHeader());
  ASSERT_EQ(loaded.light->Load(&in), IO_OK);
  EXPECT_EQ(loaded.light->storedWord, 0xC0FFEEu);
  ASSERT_EQ(loaded.light->GetExclusionList().Count(), 1);
  // The loaded list must hold the very node of this scene, not just one of the same name.
  EXPECT_EQ(loaded.light->GetExclusionList()[0], scene.node("c"));

  ChunkWriter old;
  old.BeginChunk(0x100);
  NameTab names;
  // The scene has no node called nobody, so that name is dropped, and the other two keep the order
  // of the file: b, then a.
  for (const char* n : {"b", "nobody", "a"}) names.AddName(n);
  names.Save(&old);
  old.EndChunk();
  Light fromOld(TRUE);
  // A value the file knows nothing of. The load must set it back to 0, as a file without the chunk
  // for the word must not leave an earlier value standing.
  fromOld.light->storedWord = 9;
  ChunkReader oldIn(old.fileBytes(), "old.thost");
  ASSERT_TRUE(oldIn.checkHeader());
  ASSERT_EQ(fromOld.light->Load(&oldIn), IO_OK);
  EXPECT_EQ(fromOld.light->storedWord, 0u);
  ExclList& list = fromOld.light->GetExclusionList();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], scene.node("b"));
  EXPECT_EQ(list[1], scene.node("a"));

  // Both chunks hold two 32-bit words, eight bytes. The first is too long for the stored word; the
  // second announces 1000 nodes and ends there, so a reader that believed the count would run past
  // the chunk.
  struct Bad {
    const char* label;
    USHORT chunk;
    std::vector<uint32_t> words;
  } bad[] = {
      {"a stored word of eight bytes", 0x300, {1, 2}},
      {"a list of 1000 nodes in two words", 0x200, {6, 1000}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.label);
    ChunkWriter w;
    w.BeginChunk(b.chunk);
    ULONG n = 0;
    w.Write(b.words.data(), ULONG(b.words.size() * sizeof(uint32_t)), &n);
    w.EndChunk();
    Light broken(TRUE);
    ChunkReader r(w.fileBytes(), "bad.thost");
    ASSERT_TRUE(r.checkHeader());
    // The load must report the error instead of skipping the chunk or keeping a part of it.
    EXPECT_EQ(broken.light->Load(&r), IO_ERROR);
  }
}

TEST(TeskIES, CloneCopiesTheStoredWordAndBothReferences) {
  Light l;
  l.light->storedWord = 77;
  // Differs from the default of 1700, so the check on the copy shows that the value was carried
  // over and not set afresh.
  l.pb()->SetValue(ies_power, 0, 321.0f);
  auto* vl = new ViewportLight;
  l.light->ReplaceReference(1, vl);
  RemapDir remap;
  remap.AddEntry(vl, vl);  // the viewport light maps to itself: the copy shares it
  auto* copy = static_cast<TeskIES*>(l.light->Clone(remap));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->storedWord, 77u);
  ASSERT_NE(copy->pblock, nullptr);
  // The block must be a copy: if the two lights shared it, a change to one would change the other.
  EXPECT_NE(copy->pblock, l.pb());
  EXPECT_EQ(copy->pblock->GetFloat(ies_power, 0), 321.0f);
  EXPECT_EQ(copy->viewportLight, vl);
  // The copy is released on its own, while the first light and the viewport light they share are
  // still in use.
  copy->DeleteMe();
}
