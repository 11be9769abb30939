// The hair loader as the host loads it: HairTrObj2011.so copied into a
// folder with one variant of the stand-in HairTrPrims2011 beside it (or
// none), on a host scene with the fake hair system; a render played as the
// renderer for the host plays it (notifications 20 and 21 around init,
// frameBegin, newRenderInstance, frameEnd, deleteRenderInstance on each
// helper). The stand-in reports its calls as "prims: ..." debug lines.
#include "host/hair/hairtrobj/HairTrExport.h"
#include "host/hair/hairtrobj/HairTrObject.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostScene.h"
#include "platform/host/outside/hairsystem/FakeHairSystem.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hairtr::HairTrObject;

std::string debugText;
void collect(const char* text) { debugText += text; }

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

std::vector<std::string> primsLines() {
  std::vector<std::string> lines;
  std::istringstream in(debugText);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("prims: ", 0) == 0) lines.push_back(l.substr(7));
  return lines;
}

class TestMtl : public Mtl {
public:
  void Shade(ShadeContext&) override {}
  Color GetAmbient(int, BOOL) override { return {}; }
  Color GetDiffuse(int, BOOL) override { return {}; }
  Color GetSpecular(int, BOOL) override { return {}; }
  float GetShininess(int, BOOL) override { return 0; }
  float GetShinStr(int, BOOL) override { return 0; }
  float GetXParency(int, BOOL) override { return 0; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}
};

class OtherRenderer : public Renderer {
public:
  Class_ID ClassID() override { return Class_ID(0x12345, 0x6789); }
};

// The loader in a folder of its own, with `prims` ("full", "nosetdra",
// "throws" or "" for none) beside it, and a scene with the fake hair system.
struct Loader {
  TUtils::TempFolder dir;
  HostPluginManager host;
  std::unique_ptr<HostScene> scene;
  fakehair::FakeHairSystem hairSystem;
  fakehair::HairEffect* effect = nullptr;

  explicit Loader(const std::string& prims, bool withEffect = true) {
    fs::copy_file(TESK_HAIRTROBJ, dir.path / "HairTrObj2011.so");
    if (!prims.empty())
      fs::copy_file(fs::path(TESK_HAIRPRIMS_DIR) / prims / "HairTrPrims2011.so", dir.path / "HairTrPrims2011.so");
    hostSetDebugOutputSink(collect);
    debugText.clear();
    hostUiRecorder().clear();
    std::ostringstream log;
    EXPECT_TRUE(host.loadLibrary((dir.path / "HairTrObj2011.so").string(), log)) << log.str();
    scene = std::make_unique<HostScene>(&host.registry());
    scene->setDir(hairtr::hostDirForExport, (dir.path / "export").string());
    if (withEffect) {
      effect = new fakehair::HairEffect;
      scene->AddEffect(effect);
    }
  }
  ~Loader() {
    scene.reset();
    hostSetDebugOutputSink(nullptr);
  }
  // A hair node with the given hair modifiers, in stack order.
  HostSceneNode* hairNode(const std::string& name, std::vector<fakehair::HairModifier*> mods) {
    HostSceneNode* n = scene->newNode(name);
    n->setObject(new fakehair::HairObject);
    n->wsm = CreateDerivedObject(nullptr);
    for (auto* m : mods) n->wsm->AddModifier(m, nullptr, n->wsm->NumModifiers());
    n->gbufID = 5;
    return n;
  }
  std::vector<HostSceneNode*> helpers() {
    std::vector<HostSceneNode*> h;
    for (const auto& n : scene->nodes())
      if (n->object && n->object->ClassID() == Class_ID(0x5D9D41E5, 0x6FA326D7)) h.push_back(n.get());
    return h;
  }
  bool primsLoaded() {
    void* h = dlopen((dir.path / "HairTrPrims2011.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  void preRender() {
    RendParams p;
    BroadcastNotification(NOTIFY_PRE_RENDER, &p);
  }
  void postRender() {
    RendParams p;
    BroadcastNotification(NOTIFY_POST_RENDER, &p);
  }
  // One frame over every helper as the renderer for the host runs it; the
  // instances' count.
  int frame(TUtils::TeskCore& core, TimeValue t) {
    int made = 0;
    std::vector<std::pair<TUtils::TRenderObject*, TUtils::TRenderInstance*>> instances;
    for (HostSceneNode* h : helpers()) {
      auto* ro = static_cast<TUtils::TRenderObject*>(h->object->GetInterface(TUtils::I_TRENDEROBJECT));
      ObjectState os(h->object);
      ro->init(os, h, &core);
      ro->frameBegin(t, &core);
      TUtils::TRenderInstance* ri = ro->newRenderInstance(h, &core, h->renderID);
      made += ri != nullptr;
      instances.push_back({ro, ri});
    }
    for (auto [ro, ri] : instances) {
      ro->frameEnd(&core);
      ro->deleteRenderInstance(ri);
    }
    return made;
  }
  std::vector<std::string> messages() const { return hostUiRecorder().log; }
};

fakehair::HairModifier* mod(float tag, int flagA = 0, int flagB = 0) {
  auto* m = new fakehair::HairModifier;
  m->block->SetValue(fakehair::m_flagA, 0, flagA);
  m->block->SetValue(fakehair::m_flagB, 0, flagB);
  m->block->SetValue(fakehair::m_colorA, 0, Color(tag, 0.25f, 0.5f));
  m->block->SetValue(fakehair::m_colorB, 0, Color(0.125f, tag, 1.0f));
  return m;
}

TEST(HairTrObj, EntryPoints) {
  Loader l("full");
  void* h = l.host.libraries().at(0).handle;
  auto canAutoDefer = reinterpret_cast<int (*)()>(dlsym(h, "CanAutoDefer"));
  auto describe = reinterpret_cast<const char* (*)()>(dlsym(h, "LibDescription"));
  auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(h, "LibClassDesc"));
  ASSERT_TRUE(canAutoDefer && describe && classDesc);
  EXPECT_EQ(canAutoDefer(), 0);
  EXPECT_STREQ(describe(), "Hair for Tesk");
  ASSERT_NE(classDesc(0), nullptr);
  EXPECT_EQ(classDesc(0)->IsPublic(), 0);
  EXPECT_EQ(classDesc(1), nullptr);
}

// Three hair nodes with 1, 1 and 2 modifiers: four helpers indexed in
// ascending node-pointer order, each node's modifiers in stack order; they
// carry the modifier's flags and colours to the creators; after the render
// the helpers are gone, the stand-in unloaded and the count printed.
TEST(HairTrObj, HelpersAroundARender) {
  Loader l("full");
  std::vector<HostSceneNode*> nodes = {l.hairNode("a", {mod(0.1f, 1, 0)}), l.hairNode("b", {mod(0.2f, 0, 1)}),
                                       l.hairNode("c", {mod(0.3f), mod(0.4f, 1, 1)})};
  l.scene->newNode("plain");
  const size_t before = l.scene->nodes().size();
  l.preRender();
  std::vector<HostSceneNode*> order = nodes;
  std::sort(order.begin(), order.end());
  std::vector<std::pair<HostSceneNode*, float>> expected;
  for (HostSceneNode* n : order) {
    for (int i = 0; i < n->wsm->NumModifiers(); i++) {
      auto* m = static_cast<fakehair::HairModifier*>(n->wsm->GetModifier(i));
      expected.push_back({n, m->block->GetColor(fakehair::m_colorA).r});
    }
  }
  const auto helpers = l.helpers();
  ASSERT_EQ(helpers.size(), 4u);
  EXPECT_TRUE(l.primsLoaded());
  for (HostSceneNode* h : helpers) {
    auto* o = static_cast<HairTrObject*>(h->object);
    SCOPED_TRACE(o->instanceIndex);
    ASSERT_GE(o->instanceIndex, 0);
    ASSERT_LT(o->instanceIndex, 4);
    EXPECT_EQ(o->hairNode, expected[size_t(o->instanceIndex)].first);
    EXPECT_EQ(o->paramColorA.r, expected[size_t(o->instanceIndex)].second);
    EXPECT_EQ(h->gbufID, 5u);
    EXPECT_EQ(o->materialOverride, 0);
  }
  TUtils::TeskCore core;
  EXPECT_EQ(l.frame(core, 0), 4);
  std::vector<std::string> created;
  for (const std::string& line : primsLines())
    if (line.rfind("static", 0) == 0) created.push_back(line);
  ASSERT_EQ(created.size(), 4u);
  const auto index = [&](const std::string& line) { return std::stoi(line.substr(7)); };
  for (const std::string& line : created) {
    const int i = index(line);
    HostSceneNode* n = expected[size_t(i)].first;
    const float tag = expected[size_t(i)].second;
    const int flagA = n == nodes[0] || tag > 0.35f, flagB = n == nodes[1] || tag > 0.35f;
    char want[200];
    std::snprintf(want, sizeof want, "static %d flags %d %d colours %g 0.25 0.5 / 0.125 %g 1 override 0", i, flagA,
                  flagB, tag, tag);
    EXPECT_EQ(line, want);
  }
  l.postRender();
  EXPECT_TRUE(l.helpers().empty());
  EXPECT_EQ(l.scene->nodes().size(), before);
  EXPECT_FALSE(l.primsLoaded());
  EXPECT_NE(debugText.find("Helper Nodes deleted: 4\n"), std::string::npos);
  EXPECT_TRUE(l.messages().empty());
}

// When no helper is made: nothing is loaded, and post-render counts 0.
TEST(HairTrObj, NoHelpers) {
  struct Case {
    const char* label;
    int effectHelpers;  // parameter 9; -1: no effect at all
    bool otherRenderer;
  };
  const Case cases[] = {{"parameter 9 is not 3", 2, false}, {"no hair effect", -1, false},
                        {"another renderer", 3, true}, {"no hair node", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Loader l("full", c.effectHelpers >= 0);
    if (l.effect) l.effect->block->SetValue(fakehair::e_helpers, 0, c.effectHelpers);
    if (c.otherRenderer) l.scene->setCurrentRenderer(new OtherRenderer);
    if (std::string(c.label) != "no hair node") l.hairNode("a", {mod(0.5f)});
    l.preRender();
    EXPECT_TRUE(l.helpers().empty());
    EXPECT_FALSE(l.primsLoaded());
    EXPECT_EQ(countOf(debugText, "HairTrPrims2011.dll"), 0);
    l.postRender();
    EXPECT_NE(debugText.find("Helper Nodes deleted: 0\n"), std::string::npos);
  }
}

// Two helpers in a frame export once, and again in the next frame after
// frameEnd, with the effect's mode; the file's folders are made before
// setDRA names it.
TEST(HairTrObj, ExportOncePerFrame) {
  Loader l("full");
  l.effect->block->SetValue(fakehair::e_mode, 0, 7);
  l.scene->setDir(hairtr::hostDirForExport, (l.dir.path / "x" / "y" / "z").string());
  l.hairNode("a", {mod(0.1f)});
  l.hairNode("b", {mod(0.2f)});
  l.preRender();
  TUtils::TeskCore core;
  l.frame(core, 0);
  const std::string path = (l.dir.path / "x" / "y" / "z").string() + "\\teskhair.dra";
  ASSERT_EQ(l.hairSystem.calls.size(), 1u);
  EXPECT_EQ(l.hairSystem.calls[0].path, path);
  EXPECT_EQ(l.hairSystem.calls[0].mode, 7);
  EXPECT_TRUE(fs::is_regular_file(l.dir.path / "x" / "y" / "z" / "teskhair.dra"));
  const auto lines = primsLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "setDRA " + path);
  l.frame(core, 160);
  ASSERT_EQ(l.hairSystem.calls.size(), 2u);
  EXPECT_EQ(l.hairSystem.calls[1].time, 160);
  l.postRender();
  EXPECT_TRUE(l.messages().empty());
}

// A helper object alone (no hair effect in the scene) exports with mode 5.
TEST(HairTrObj, ModeFiveWithoutAnEffect) {
  Loader l("full", false);
  const HostClass* c = l.host.registry().find("HairTrObject");
  ASSERT_NE(c, nullptr);
  auto* o = static_cast<HairTrObject*>(c->desc->Create(FALSE));
  TUtils::TeskCore core;
  o->frameBegin(0, &core);
  ASSERT_EQ(l.hairSystem.calls.size(), 1u);
  EXPECT_EQ(l.hairSystem.calls[0].mode, 5);
  o->frameEnd(&core);
  o->DeleteMe();
}

// The export's failures: one message box each, and the next helper of the
// frame tries again.
TEST(HairTrObj, ExportFailures) {
  struct Case {
    const char* label;
    bool noInterface, throws;
    int status;
    bool longDir;
    const char* body;
    const char* caption;
    int calls;
  };
  const std::string tooLong(300, 'd');
  const Case cases[] = {
      {"no hair interface", true, false, FPS_OK, false, "Can not retrive Hair FP interface", "Error", 0},
      {"status 0", false, false, FPS_FAIL, false, "DRA Export failed", "Error", 2},
      {"throws", false, true, FPS_OK, false, "An exeption occured when exporting DRA", "Exception", 2},
      {"host directory too long", false, false, FPS_OK, true,
       "The hair data path does not fit 259 characters: no hair is exported", "Error", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Loader l("full");
    if (c.noInterface) RegisterCOREInterface(fakehair::hairInterfaceID(), nullptr);
    l.hairSystem.throws = c.throws;
    l.hairSystem.status = c.status;
    if (c.longDir) l.scene->setDir(hairtr::hostDirForExport, "/tmp/" + tooLong);
    l.hairNode("a", {mod(0.1f)});
    l.hairNode("b", {mod(0.2f)});
    l.preRender();
    TUtils::TeskCore core;
    EXPECT_EQ(l.frame(core, 0), 2);  // the instances do not rest on the export
    EXPECT_EQ(int(l.hairSystem.calls.size()), c.calls);
    const auto log = l.messages();
    const int expectedBoxes = c.longDir ? 1 : 2;
    EXPECT_EQ(int(log.size()), expectedBoxes);
    for (const std::string& line : log)
      EXPECT_EQ(line, std::string("message box \"") + c.caption + "\" (0x0): \"" + c.body + "\" -> 1");
    l.postRender();
  }
}

// The render instances the creators make: with motion blur the moving
// creator; a modifier without block 0 hands on black; parameter 71 zero
// gives no material even with 72 set, non-zero the material and override 1;
// a stand-in without setDRA counts as not loaded, is never tried again and
// gives null; a throwing creator is message 108 or 109 and null; a library
// planted in the working folder is never loaded.
TEST(HairTrObj, RenderInstances) {
  struct Case {
    const char* label;
    const char* prims;
    bool blur;
    int modifier;  // 0: with block; 1: without block 0; 2: material 72 set, 71 zero; 3: 71 and 72 set
    bool plantInWorkingFolder;
    int instances;
    const char* line;     // the stand-in's creator line, or ""
    const char* message;  // the message box's text, or ""
  };
  const Case cases[] = {
      {"static", "full", false, 0, false, 1, "static 0 flags 1 0 colours 0.5 0.25 0.5 / 0.125 0.5 1 override 0", ""},
      {"moving", "full", true, 0, false, 1, "moving 0 flags 1 0 colours 0.5 0.25 0.5 / 0.125 0.5 1 override 0", ""},
      {"no block 0: black", "full", false, 1, false, 1, "static 0 flags 0 0 colours 0 0 0 / 0 0 0 override 0", ""},
      {"71 zero, 72 set", "full", false, 2, false, 1, "static 0 flags 0 0 colours 0 0 0 / 0 0 0 override 0", ""},
      {"71 and 72 set", "full", false, 3, false, 1, "static 0 flags 0 0 colours 0 0 0 / 0 0 0 override 1", ""},
      {"no setDRA", "nosetdra", false, 0, false, 0, "", ""},
      {"static create throws", "throws", false, 0, false, 0,
       "static 0 flags 1 0 colours 0.5 0.25 0.5 / 0.125 0.5 1 override 0",
       "An exception occured when creating static instance [HairTrPrim.dll]"},
      {"moving create throws", "throws", true, 0, false, 0,
       "moving 0 flags 1 0 colours 0.5 0.25 0.5 / 0.125 0.5 1 override 0",
       "An exception occured when creating moving instance [HairTrPrim.dll]"},
      {"planted in the working folder", "", false, 0, true, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Loader l(c.prims);
    TUtils::TempFolder work;
    const fs::path was = fs::current_path();
    if (c.plantInWorkingFolder) {
      fs::copy_file(fs::path(TESK_HAIRPRIMS_DIR) / "full" / "HairTrPrims2011.so", work.path / "HairTrPrims2011.so");
      fs::current_path(work.path);
    }
    fakehair::HairModifier* m = c.modifier == 1 ? new fakehair::HairModifier(false)
                                : c.modifier == 0 ? mod(0.5f, 1, 0)
                                                  : new fakehair::HairModifier;
    // The block holds the material, which goes with it.
    TestMtl* material = c.modifier >= 2 ? new TestMtl : nullptr;
    if (material) {
      m->block->SetValue(fakehair::m_material, 0, material);
      m->block->SetValue(fakehair::m_useMaterial, 0, c.modifier == 3 ? 1 : 0);
    }
    l.hairNode("a", {m});
    l.preRender();
    ASSERT_EQ(l.helpers().size(), 1u);
    HostSceneNode* helper = l.helpers()[0];
    EXPECT_EQ(helper->material, c.modifier == 3 ? static_cast<Mtl*>(material) : nullptr);
    TUtils::TeskCore core;
    core.getSequenceData().motionBlur = c.blur ? 1 : 0;
    EXPECT_EQ(l.frame(core, 0), c.instances);
    EXPECT_EQ(l.frame(core, 160), c.instances);
    std::vector<std::string> creators;
    for (const std::string& line : primsLines())
      if (line.rfind("setDRA", 0) != 0) creators.push_back(line);
    if (*c.line) {
      ASSERT_EQ(creators.size(), 2u);
      EXPECT_EQ(creators[0], c.line);
    } else {
      EXPECT_TRUE(creators.empty());
    }
    // A binding that failed is not tried again.
    EXPECT_LE(countOf(debugText, "HairTrPrims2011.dll\n"), 1);
    if (!*c.prims) EXPECT_EQ(countOf(debugText, "HairTrPrims2011.dll\n"), 0);
    const auto log = l.messages();
    if (*c.message) {
      ASSERT_EQ(log.size(), 2u);
      EXPECT_NE(log[0].find(c.message), std::string::npos) << log[0];
      EXPECT_NE(log[0].find("\"Exception\""), std::string::npos) << log[0];
    } else {
      EXPECT_TRUE(log.empty());
    }
    l.postRender();
    EXPECT_FALSE(l.primsLoaded());
    if (c.plantInWorkingFolder) fs::current_path(was);
  }
}

}  // namespace

namespace {

// Two renders in one process: each makes its helpers and binds the
// stand-in anew, and each leaves no helper and no bound library behind.
TEST(HairTrObj, TwoRendersLeaveNothing) {
  Loader l("full");
  l.hairNode("a", {mod(0.1f)});
  l.hairNode("b", {mod(0.2f), mod(0.3f)});
  const size_t before = l.scene->nodes().size();
  for (int render = 0; render < 2; render++) {
    SCOPED_TRACE(render);
    l.preRender();
    EXPECT_EQ(l.helpers().size(), 3u);
    EXPECT_TRUE(l.primsLoaded());
    TUtils::TeskCore core;
    EXPECT_EQ(l.frame(core, 0), 3);
    l.postRender();
    EXPECT_TRUE(l.helpers().empty());
    EXPECT_EQ(l.scene->nodes().size(), before);
    EXPECT_FALSE(l.primsLoaded());
  }
  EXPECT_EQ(countOf(debugText, "Helper Nodes deleted: 3\n"), 2);
  EXPECT_EQ(l.hairSystem.calls.size(), 2u);
}

}  // namespace
