// The Hair Farm bridge's host side in process, on a host scene that knows
// the bridge's geometry class: around a render (notifications 20 and 21)
// the modifier gives each hair object of the hair node's Hair Farm object
// a render-only node under the hair node (its index, Hair Farm's material
// or the hair node's, the hair node's properties), or none (another
// renderer, a disabled modifier, an object that is no Hair Farm hair or
// answers nothing, no hair objects); afterwards the nodes are gone, the
// hierarchy and world transforms are as before and theHold's steps are
// unchanged. The library's classes and entry points, its rollout through
// hostprobe.
#include "host/hair/hairfarm/TeskHairFarm.h"
#include "host/hair/hairfarm/tests/HairFarmFixture.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/tests/HostSceneLayout.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace TUtils {
namespace {

struct BridgeScene {
  HostClassRegistry classes;
  std::unique_ptr<HostScene> scene;
  TeskHairFarmMod* mod = new TeskHairFarmMod;
  bool modPlaced = false;

  BridgeScene() {
    std::string why;
    EXPECT_TRUE(classes.add(TeskHairFarmGeom::classDesc(), "teskhairfarmmod2011", why)) << why;
    scene = std::make_unique<HostScene>(&classes);
  }
  ~BridgeScene() {
    scene.reset();
    if (!modPlaced) mod->DeleteMe();
  }
  HostSceneNode* plain(const std::string& name, HostSceneNode* parent, float x) {
    HostSceneNode* n = scene->newNode(name);
    if (parent) scene->setParent(n, parent);
    n->SetNodeTM(0, TransMatrix(Point3(x, -1, 0)));
    return n;
  }
  // The hair node: `object` under the modifier.
  HostSceneNode* hair(const std::string& name, HostSceneNode* parent, Object* object) {
    HostSceneNode* n = plain(name, parent, 2);
    IDerivedObject* d = CreateDerivedObject(object);
    d->AddModifier(mod);
    modPlaced = true;
    n->setObject(d);
    n->wireColor = 0x00a0b0c0;
    n->gbufID = 7;
    return n;
  }
  void render(const std::function<void()>& during = {}) { aroundRender(during); }
  // Every node's parent and place among its siblings, and its world transform.
  std::string layout() { return sceneLayout(*scene); }
};

TEST(HairFarmHost, EachHairObjectGetsANodeUnderTheHairNodeForTheRender) {
  struct Case {
    const char* label;
    int hairObjects = 3;  // of the Hair Farm object (-1: the hair node's object is a mesh)
    bool answersNothing = false, otherRenderer = false, disabled = false;
    int nodes = 0;  // render-only nodes made
  };
  const std::vector<Case> cases = {
      {.label = "three hair objects", .nodes = 3},
      {.label = "another current renderer", .otherRenderer = true},
      {.label = "the modifier disabled", .disabled = true},
      {.label = "an object that is no Hair Farm hair", .hairObjects = -1},
      {.label = "a Hair Farm object that answers nothing", .answersNothing = true},
      {.label = "no hair objects", .hairObjects = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BridgeScene s;
    auto* hairMtl = new BareMtl;
    auto* own0 = new BareMtl;
    auto* own2 = new BareMtl;
    Object* object = nullptr;
    if (c.hairObjects < 0) {
      object = new TriObject;
    } else {
      fakehf::Groom g;
      for (int h = 0; h < c.hairObjects; h++) g.hairs.push_back(hairObject(h, {3, 3}));
      if (c.hairObjects == 3) g.hairs[0].material = own0, g.hairs[2].material = own2;
      auto* hf = new fakehf::HairFarmObject(g);
      hf->answersNothing = c.answersNothing;
      object = hf;
    }
    if (c.hairObjects != 3) {
      own0->DeleteMe();
      own2->DeleteMe();
    }
    // The hair node sits between two siblings under a group.
    HostSceneNode* group = s.plain("group", nullptr, 5);
    s.plain("before", group, 1);
    HostSceneNode* hair = s.hair("hair", group, object);
    s.plain("after", group, 3);
    hair->SetMtl(hairMtl);
    s.mod->pblock->SetValue(hairbridge::generateWParam, 0, 1);
    if (c.disabled) s.mod->DisableMod();
    if (c.otherRenderer) s.scene->setCurrentRenderer(newHostRenderer(Class_ID(0x1, 0x0)));
    theHold.Reset();
    theHold.Begin();
    const std::string before = s.layout();
    const size_t nodes = s.scene->nodes().size();
    s.render([&] {
      EXPECT_EQ(s.scene->nodes().size(), nodes + size_t(c.nodes));
      EXPECT_EQ(hair->NumberOfChildren(), c.nodes);
      EXPECT_EQ(hair->GetParentNode(), group);  // the hair node stays where it is
      EXPECT_EQ(s.mod->bridgeCount, c.nodes);
      EXPECT_EQ(s.mod->bridgeNodes != nullptr, c.hairObjects == 0 || c.nodes > 0);
      Mtl* const materials[3] = {own0, hairMtl, own2};
      for (int i = 0; i < c.nodes; i++) {
        SCOPED_TRACE("hair object " + std::to_string(i));
        INode* n = s.mod->bridgeNodes[size_t(i)];
        ASSERT_TRUE(n);
        EXPECT_EQ(hair->GetChildNode(i), n);
        EXPECT_EQ(std::string(n->GetName()), "TeskHairFarm00" + std::to_string(i + 1));
        Object* o = n->GetObjectRef();
        ASSERT_TRUE(o && o->ClassID() == TeskHairFarmGeom::classID());
        auto* geom = static_cast<TeskHairFarmGeom*>(o);
        EXPECT_EQ(geom->hairIndex, i);
        EXPECT_EQ(geom->hairNode, hair);
        EXPECT_EQ(geom->generateW, 1);
        EXPECT_TRUE(o->GetInterface(I_TRENDEROBJECT));
        // Hair Farm's material for its hair object, else the hair node's.
        EXPECT_EQ(n->GetMtl(), materials[i]);
        EXPECT_EQ(n->GetWireColor(), 0x00a0b0c0u);
        EXPECT_EQ(n->GetGBufID(), 7u);
      }
    });
    EXPECT_EQ(s.layout(), before);
    EXPECT_EQ(s.scene->nodes().size(), nodes);
    EXPECT_EQ(s.mod->bridgeNodes, nullptr);
    EXPECT_EQ(s.mod->bridgeCount, c.nodes);
    EXPECT_EQ(s.mod->active, 0);
    EXPECT_EQ(hair->GetMtl(), hairMtl);
    EXPECT_EQ(theHold.SuspendCount(), 0);
    theHold.Accept("after the render");
    ASSERT_EQ(theHold.Steps().size(), 1u);
    EXPECT_TRUE(theHold.Steps()[0].changes.empty());
    theHold.Reset();
  }
}

TEST(HairFarmHost, HairFarmsMaterialOutlivesTheRenderAndASecondOne) {
  // The render-only node lets go of Hair Farm's material as it goes; Hair
  // Farm still holds it for the next render.
  BridgeScene s;
  fakehf::Groom g;
  g.hairs.push_back(hairObject(0, {3}));
  g.hairs[0].material = new BareMtl;
  Mtl* own = g.hairs[0].material;
  s.hair("hair", nullptr, new fakehf::HairFarmObject(g));
  for (int render = 0; render < 2; render++) {
    SCOPED_TRACE("render " + std::to_string(render));
    s.render([&] {
      ASSERT_EQ(s.mod->bridgeCount, 1);
      EXPECT_EQ(s.mod->bridgeNodes[0]->GetMtl(), own);
    });
    EXPECT_GT(own->NumDependents(), 0);  // the Hair Farm object holds it
  }
}

TEST(HairFarmHost, TheLibraryOffersTheModifierAndTheGeometry) {
  HostPluginManager& lib = loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskhairfarmmod2011.so");
  const HostClass* mod = lib.registry().find("TeskHairFarmMod");
  const HostClass* geom = lib.registry().find("TeskHairFarmGeom");
  ASSERT_TRUE(mod && geom);
  EXPECT_EQ(mod->desc->SuperClassID(), OSM_CLASS_ID);
  EXPECT_EQ(mod->desc->ClassID(), Class_ID(0x4C0905AF, 0x688B5AF8));
  EXPECT_TRUE(mod->desc->IsPublic());
  EXPECT_EQ(geom->desc->SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(geom->desc->ClassID(), Class_ID(0x0AA12182, 0x108E2990));
  EXPECT_FALSE(geom->desc->IsPublic());
  expectHostEntryPoints(std::string(TESK_HOST_PLUGIN_DIR) + "/teskhairfarmmod2011.so", "HairFarm for Tesk",
                        {TeskHairFarmMod::classID(), TeskHairFarmGeom::classID()});
  // A clone keeps the switch; the modifier sits on any object's stack.
  auto* m = new TeskHairFarmMod;
  m->pblock->SetValue(hairbridge::generateWParam, 0, 1);
  RemapDir remap;
  auto* copy = static_cast<TeskHairFarmMod*>(m->Clone(remap));
  ASSERT_TRUE(copy && copy->pblock && copy->pblock != m->pblock);
  EXPECT_EQ(copy->pblock->GetInt(hairbridge::generateWParam), 1);
  EXPECT_EQ(copy->InputType(), defObjectClassID());
  copy->DeleteMe();
  m->DeleteMe();
  TeskHairFarmGeom g;
  CStr name;
  g.GetClassName(name);
  EXPECT_STREQ(name.data(), "TeskHairFarmGeometry");
}

TEST(HairFarmHost, TheRolloutShowsTheSwitchInTheCommandPanel) {
  TempFolder dir;
  int status = 0;
  const std::string out =
      hostprobe(std::string("-plugindir ") + TESK_HOST_PLUGIN_DIR + " TeskHairFarmMod -dialog -script " +
                    dir.write("s.txt", "press 100\nshow\n"),
                status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rollout 0 \"Parameters\" at 0,0 108x"), std::string::npos) << out;
  EXPECT_NE(out.find("checked 0 -> generate_w_coord"), std::string::npos) << out;
  EXPECT_NE(out.find("checked 1 -> generate_w_coord", out.find("> show")), std::string::npos) << out;
}

}  // namespace
}  // namespace TUtils
