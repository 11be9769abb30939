// The Ornatrix bridge's host side in process, on a host scene that knows
// the bridge's classes: around a render (notifications 20 and 21) each
// modifier bridges the node it finds (or none: another renderer, a
// disabled modifier, the upper of two on one stack, the first node of an
// instanced one), the render-only node carries the bridge's geometry
// object over the hair node, and afterwards the hierarchy, the child order
// and the world transforms are as before, the node is gone and theHold's
// steps are unchanged; the version chunk 0x3000 saved and loaded (a scene
// without it loads with generate_w_coord off, a cut one is refused); the
// library's entry points.
#include "host/hair/bridge/HairBridgeNodes.h"
#include "host/hair/ornatrix/TeskOrnatrix.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostScene.h"
#include "platform/host/outside/ornatrix/FakeOrnatrix.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/ViewExp.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/tests/HostSceneLayout.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/TempFolder.h"

#include "platform/host/sdk/RemapDir.h"

#include <gtest/gtest.h>


#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace TUtils {
namespace {

// A modifier instanced on two stacks: each derived object lets go of it
// once; the test deletes it after the scene.
class SharedMod : public TeskOrnatrixMod {
public:
  void DeleteThis() override {}
};

fakeox::Groom smallGroom() {
  fakeox::Groom g;
  g.strands = {{Point3(0, 0, 0), Point3(0, 0, 1)}, {Point3(1, 0, 0), Point3(1, 0, 1)}};
  return g;
}

struct BridgeScene {
  HostClassRegistry classes;
  std::unique_ptr<HostScene> scene;
  std::vector<SharedMod*> shared;

  BridgeScene() {
    std::string why;
    EXPECT_TRUE(classes.add(TeskOrnatrixGeom::classDesc(), "teskornatrixmod2011", why)) << why;
    scene = std::make_unique<HostScene>(&classes);
  }
  ~BridgeScene() {
    scene.reset();
    for (SharedMod* m : shared) delete m;
  }
  // A hair node under `parent` (the root for null) at x with a stack of the
  // given modifiers, the top first.
  HostSceneNode* hair(const std::string& name, HostSceneNode* parent, double x, std::vector<Modifier*> mods) {
    HostSceneNode* n = scene->newNode(name);
    IDerivedObject* d = CreateDerivedObject(new fakeox::InterfaceHair(smallGroom()));
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) d->AddModifier(*it);
    n->setObject(d);
    n->wireColor = 0x00a0b0c0;
    n->gbufID = 7;
    if (parent) scene->setParent(n, parent);
    n->SetNodeTM(0, TransMatrix(Point3(float(x), 1, 2)));
    return n;
  }
  HostSceneNode* plain(const std::string& name, HostSceneNode* parent, double x) {
    HostSceneNode* n = scene->newNode(name);
    if (parent) scene->setParent(n, parent);
    n->SetNodeTM(0, TransMatrix(Point3(float(x), -1, 0)));
    return n;
  }
  void render(const std::function<void()>& during = {}) { aroundRender(during); }
  // Every node's parent and place among its siblings, and its world transform.
  std::string layout() { return sceneLayout(*scene); }
};

// A modifier of the test's own, deleted as the host deletes objects.
struct Mod {
  TeskOrnatrixMod* m = new TeskOrnatrixMod;
  ~Mod() { m->DeleteMe(); }
  TeskOrnatrixMod* operator->() const { return m; }
};

// The bridge node of a modifier during the render, or null.
INode* bridged(TeskOrnatrixMod* m) { return m->bridgeNode ? m->bridgeNode->GetChildNode(0) : nullptr; }

TEST(OrnatrixHost, EachModifierBridgesTheNodeItFinds) {
  struct Case {
    const char* label;
    std::function<void(BridgeScene&, std::vector<TeskOrnatrixMod*>&)> build;
    std::vector<const char*> bridgedNodes;  // per modifier, "" for none
    bool otherRenderer = false;
  };
  const std::vector<Case> cases = {
      {"another current renderer: nothing",
       [](BridgeScene& s, auto& m) {
         m = {new TeskOrnatrixMod};
         s.hair("a", nullptr, 1, {m[0]});
       },
       {""},
       true},
      {"two hair nodes, each bridged",
       [](BridgeScene& s, auto& m) {
         m = {new TeskOrnatrixMod, new TeskOrnatrixMod};
         HostSceneNode* group = s.plain("group", nullptr, 5);
         s.hair("a", group, 1, {m[0]});
         s.plain("between", group, 3);
         s.hair("b", group, 2, {m[1]});
       },
       {"a", "b"}},
      {"two on one stack: the upper bridges",
       [](BridgeScene& s, auto& m) {
         m = {new TeskOrnatrixMod, new TeskOrnatrixMod};
         s.hair("a", nullptr, 1, {m[0], m[1]});
       },
       {"a", ""}},
      {"the upper disabled: the lower bridges",
       [](BridgeScene& s, auto& m) {
         m = {new TeskOrnatrixMod, new TeskOrnatrixMod};
         m[0]->DisableMod();
         s.hair("a", nullptr, 1, {m[0], m[1]});
       },
       {"", "a"}},
      {"a disabled one alone: nothing",
       [](BridgeScene& s, auto& m) {
         m = {new TeskOrnatrixMod};
         m[0]->DisableMod();
         s.hair("a", nullptr, 1, {m[0]});
       },
       {""}},
      {"one instanced on two nodes: the first in search order",
       [](BridgeScene& s, auto& m) {
         auto* shared = new SharedMod;
         s.shared.push_back(shared);
         m = {shared};
         HostSceneNode* top = s.plain("top", nullptr, 0);
         HostSceneNode* deep = s.plain("deep", top, 1);
         s.hair("second", nullptr, 2, {shared});
         // Searched root, top, deep, first before second.
         s.hair("first", deep, 3, {shared});
       },
       {"first"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BridgeScene s;
    std::vector<TeskOrnatrixMod*> mods;
    c.build(s, mods);
    if (c.otherRenderer) s.scene->setCurrentRenderer(newHostRenderer(Class_ID(0x1, 0x0)));  // the scanline renderer
    theHold.Reset();
    theHold.Begin();
    const std::string before = s.layout();
    const size_t nodes = s.scene->nodes().size();
    s.render([&] {
      for (size_t i = 0; i < mods.size(); i++) {
        INode* n = bridged(mods[i]);
        EXPECT_EQ(std::string(n ? n->GetName() : ""), c.bridgedNodes[i]) << "modifier " << i;
        if (!n) continue;
        // The render-only node holds the geometry object pointing at the hair.
        Object* o = mods[i]->bridgeNode->GetObjectRef();
        ASSERT_TRUE(o && o->ClassID() == TeskOrnatrixGeom::classID());
        EXPECT_EQ(static_cast<TeskOrnatrixGeom*>(o)->hairNode, n);
        EXPECT_EQ(std::string(mods[i]->bridgeNode->GetName()), "TeskOrnatrix");
        // It takes the hair node's properties and material.
        EXPECT_EQ(mods[i]->bridgeNode->GetWireColor(), 0x00a0b0c0u);
        EXPECT_EQ(mods[i]->bridgeNode->GetGBufID(), 7u);
        EXPECT_EQ(mods[i]->bridgeNode->GetMtl(), n->GetMtl());
        EXPECT_TRUE(o->GetInterface(I_TRENDEROBJECT));
        EXPECT_EQ(mods[i]->active, 1);
        // The hair keeps its world transform under the render-only node.
        EXPECT_NE(s.layout(), before);
      }
    });
    EXPECT_EQ(s.layout(), before);
    EXPECT_EQ(s.scene->nodes().size(), nodes);
    for (TeskOrnatrixMod* m : mods) {
      EXPECT_EQ(m->bridgeNode, nullptr);
      EXPECT_EQ(m->active, 0);
    }
    EXPECT_EQ(theHold.SuspendCount(), 0);
    theHold.Accept("after the render");
    ASSERT_EQ(theHold.Steps().size(), 1u);
    EXPECT_TRUE(theHold.Steps()[0].changes.empty());
    theHold.Reset();
  }
}

TEST(OrnatrixHost, TheVersionChunkDecidesGeneratedW) {
  struct Case {
    const char* label;
    std::function<void(ChunkWriter&)> write;
    IOResult answer;
    int generateW;  // after the load's end (-1: refused)
  };
  const int32_t marker = 1;
  const std::vector<Case> cases = {
      {"saved by this version", [&](ChunkWriter& w) {
         w.BeginChunk(hairbridge::versionChunk);
         ULONG n;
         w.Write(&marker, 4, &n);
         w.EndChunk();
       }, IO_OK, 1},
      {"saved without the chunk", [](ChunkWriter&) {}, IO_OK, 0},
      {"another chunk only", [&](ChunkWriter& w) {
         w.BeginChunk(0x1234);
         ULONG n;
         w.Write(&marker, 4, &n);
         w.EndChunk();
       }, IO_OK, 0},
      {"the chunk cut to two bytes", [&](ChunkWriter& w) {
         w.BeginChunk(hairbridge::versionChunk);
         ULONG n;
         w.Write(&marker, 2, &n);
         w.EndChunk();
       }, IO_ERROR, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChunkWriter w;
    c.write(w);
    ChunkReader r(w.fileBytes(), "modifier");
    ASSERT_TRUE(r.checkHeader());
    Mod m;
    m->pblock->SetValue(hairbridge::generateWParam, 0, 1);
    EXPECT_EQ(m->Load(&r), c.answer);
    r.runPostLoadCallbacks();
    if (c.generateW >= 0) {
      EXPECT_EQ(m->pblock->GetInt(hairbridge::generateWParam), c.generateW);
      EXPECT_EQ(m->versionMarker, 1);
    }
  }
  // What Save writes, Load reads back.
  Mod saved;
  saved->pblock->SetValue(hairbridge::generateWParam, 0, 1);
  ChunkWriter w;
  ASSERT_EQ(saved->Save(&w), IO_OK);
  ChunkReader r(w.fileBytes(), "saved");
  ASSERT_TRUE(r.checkHeader());
  Mod loaded;
  loaded->pblock->SetValue(hairbridge::generateWParam, 0, 1);
  EXPECT_EQ(loaded->Load(&r), IO_OK);
  r.runPostLoadCallbacks();
  EXPECT_EQ(loaded->pblock->GetInt(hairbridge::generateWParam), 1);
}

// A modifier that saves its version chunk cut short, as a damaged file holds it.
class CutChunkMod : public TeskOrnatrixMod {
public:
  IOResult Save(ISave* isave) override {
    isave->BeginChunk(hairbridge::versionChunk);
    const int16_t half = 1;
    ULONG n;
    isave->Write(&half, sizeof half, &n);
    isave->EndChunk();
    return IO_OK;
  }
};

TEST(OrnatrixHost, AFileWithTheChunkCutIsRefusedWithOneMessage) {
  HostPluginManager& lib = loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskornatrixmod2011.so");
  std::string why;
  auto* cut = new CutChunkMod;
  const std::vector<unsigned char> bytes = saveObjectBytes(cut, why);
  cut->DeleteMe();
  ASSERT_FALSE(bytes.empty()) << why;
  EXPECT_EQ(loadObjectBytes(bytes, "cut.thost", lib.registry(), why), nullptr);
  EXPECT_NE(why.find("cut.thost"), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  // The whole chunk loads.
  auto* whole = new TeskOrnatrixMod;
  const std::vector<unsigned char> good = saveObjectBytes(whole, why);
  whole->DeleteMe();
  ReferenceTarget* loaded = loadObjectBytes(good, "whole.thost", lib.registry(), why);
  ASSERT_TRUE(loaded) << why;
  loaded->DeleteMe();
}

TEST(OrnatrixHost, TheRolloutShowsTheSwitchInTheCommandPanel) {
  TempFolder dir;
  int status = 0;
  const std::string out =
      hostprobe(std::string("-plugindir ") + TESK_HOST_PLUGIN_DIR + " TeskOrnatrixMod -dialog -script " +
                    dir.write("s.txt", "press 100\nshow\n"),
                status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rollout 0 \"Parameters\" at 0,0 108x"), std::string::npos) << out;
  EXPECT_NE(out.find("category 4000"), std::string::npos) << out;
  EXPECT_NE(out.find("100 Button kind 1"), std::string::npos) << out;
  EXPECT_NE(out.find("checked 0 -> generate_w_coord"), std::string::npos) << out;
  EXPECT_NE(out.find("> press 100"), std::string::npos) << out;
  EXPECT_NE(out.find("checked 1 -> generate_w_coord", out.find("> show")), std::string::npos) << out;
}

TEST(OrnatrixHost, TheRenderOnlyNodeDrawsItsSquareIcon) {
  HostScene scene;
  ViewExp* view = scene.addViewport("Front", 320, 240);
  view->setEye(Point3(0, -300, 0), Point3(0, 0, 0), 0.785398f);
  HostSceneNode* node = scene.newNode("bridge");
  auto* geom = new TeskOrnatrixGeom;
  node->setObject(geom);
  // Placed at (10, 0, 5) with a scale of 3 that the icon leaves out.
  node->SetNodeTM(0, ScaleMatrix(Point3(3, 3, 3)) * TransMatrix(Point3(10, 0, 5)));
  node->wireColor = 0x204080;
  GraphicsWindow* gw = view->getGW();
  const float size = view->NonScalingObjectSize() * view->GetVPWorldWidth(Point3(10, 0, 5)) / 360;
  struct Case {
    const char* label;
    bool selected, frozen, wireframe;
    Point3 colour;
  };
  for (const Case& c : std::vector<Case>{{"the wire colour", false, false, false, Point3(0x80, 0x40, 0x20) * (1 / 255.0f)},
                                         {"selected", true, false, false, GetUIColor(COLOR_SELECTION)},
                                         {"frozen, selected too", true, true, false, GetUIColor(2)},
                                         {"in wireframe: nothing", false, false, true, Point3()}}) {
    SCOPED_TRACE(c.label);
    node->selected = c.selected;
    node->frozen = c.frozen;
    gw->clearRecords();
    gw->setRndLimits(c.wireframe ? GW_WIREFRAME : GW_ILLUM);
    geom->Display(0, node, view, 0);
    std::vector<const GWRecord*> triangles;
    for (const GWRecord& r : gw->records())
      if (r.kind == GWRecord::Triangle) triangles.push_back(&r);
    if (c.wireframe) {
      EXPECT_TRUE(triangles.empty());
      continue;
    }
    ASSERT_EQ(triangles.size(), 2u);
    // Corners 1, 2, 3 and 3, 4, 1 of the 40-unit square, at the screen's size.
    const float h = 20 * size;
    const Point3 corners[4] = {{10 - h, -h, 5}, {10 + h, -h, 5}, {10 + h, h, 5}, {10 - h, h, 5}};
    const int order[2][3] = {{0, 1, 2}, {2, 3, 0}};
    for (int k = 0; k < 2; k++)
      for (int i = 0; i < 3; i++)
        EXPECT_NEAR((triangles[size_t(k)]->world[size_t(i)] - corners[order[k][i]]).Length(), 0, 1e-3f * h);
    EXPECT_NEAR((triangles[0]->color - c.colour).Length(), 0, 1e-6f);
  }
  // Hit tests: at the icon's centre, far beside it, and a window that must enclose it.
  gw->setRndLimits(GW_ILLUM);
  const Point3 centre = gw->worldToScreen(Point3(10, 0, 5));
  IPoint2 at[2] = {IPoint2(int(centre.x), int(centre.y)), IPoint2(0, 0)};
  EXPECT_EQ(geom->HitTest(0, node, HITTYPE_POINT, 0, 0, at, view), 1);
  IPoint2 beside[2] = {IPoint2(2, 2), IPoint2(0, 0)};
  EXPECT_EQ(geom->HitTest(0, node, HITTYPE_POINT, 0, 0, beside, view), 0);
  IPoint2 box[2] = {IPoint2(0, 0), IPoint2(4, 4)};
  EXPECT_EQ(geom->HitTest(0, node, HITTYPE_BOX, 0, 0, box, view), 1);
  EXPECT_EQ(geom->HitTest(0, node, HITTYPE_BOX, 1, 0, box, view), 0);
  EXPECT_EQ(gw->getRndLimits(), DWORD(GW_ILLUM));  // restored
}

TEST(OrnatrixHost, TheLibraryOffersTheModifierAndTheGeometry) {
  HostPluginManager& lib = loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskornatrixmod2011.so");
  const HostClass* mod = lib.registry().find("TeskOrnatrixMod");
  const HostClass* geom = lib.registry().find("TeskOrnatrixGeom");
  ASSERT_TRUE(mod && geom);
  EXPECT_EQ(mod->desc->SuperClassID(), OSM_CLASS_ID);
  EXPECT_EQ(mod->desc->ClassID(), Class_ID(0x5a683bac, 0x69585e1e));
  EXPECT_TRUE(mod->desc->IsPublic());
  EXPECT_EQ(geom->desc->SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(geom->desc->ClassID(), Class_ID(0x1ad95d8a, 0x39b46c74));
  EXPECT_FALSE(geom->desc->IsPublic());
  expectHostEntryPoints(std::string(TESK_HOST_PLUGIN_DIR) + "/teskornatrixmod2011.so", "Ornatrix for Tesk",
                        {TeskOrnatrixMod::classID(), TeskOrnatrixGeom::classID()});
}

TEST(OrnatrixHost, AClonedModifierKeepsItsSwitch) {
  Mod m;
  m->pblock->SetValue(hairbridge::generateWParam, 0, 1);
  RemapDir remap;
  auto* copy = static_cast<TeskOrnatrixMod*>(m->Clone(remap));
  ASSERT_TRUE(copy && copy->pblock && copy->pblock != m->pblock);
  EXPECT_EQ(copy->pblock->GetInt(hairbridge::generateWParam), 1);
  EXPECT_EQ(copy->InputType(), ornatrix::hairObjectClass());
  copy->DeleteMe();
}

}  // namespace
}  // namespace TUtils
