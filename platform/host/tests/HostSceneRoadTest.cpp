// The host scene that renders, in process: attaching and detaching keep
// world transforms, modifier stacks evaluate with their validity and skip
// a disabled modifier, nodes made while theHold holds go again with its
// Cancel, notifications reach their procedures (also while they change the
// list), the test library's render hook reads the current renderer, and
// the Windows library and folder calls find libraries beside the caller,
// never in the working folder; the renderer for the host's mesh of a node
// answers its texture vertices, smoothed normals and world points.
#include "platform/host/HostScene.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/LibraryCalls.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/trender/HostShadeData.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/host/testplugins/hosttest/TestSceneObjects.h"
#include "platform/testing/TempFolder.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void expectNear(const Matrix3& a, const Matrix3& b, const std::string& what) {
  for (int r = 0; r < 4; r++) {
    const Point3 x = a.GetRow(r), y = b.GetRow(r);
    EXPECT_NEAR(x.x, y.x, 1e-6) << what << " row " << r;
    EXPECT_NEAR(x.y, y.y, 1e-6) << what << " row " << r;
    EXPECT_NEAR(x.z, y.z, 1e-6) << what << " row " << r;
  }
}

Matrix3 placed(float angle, Point3 at, float scale) {
  return ScaleMatrix(Point3(scale, scale, scale)) * RotateZMatrix(angle) * TransMatrix(at);
}

// A triangle object of one triangle under a stack of TestScaleModifiers.
IDerivedObject* scaledTriangle(const std::vector<std::pair<float, bool>>& scales, int hold) {
  TriObject* tri = CreateNewTriObject();
  tri->mesh.setNumVerts(3);
  tri->mesh.setVert(0, Point3(1, 0, 0));
  tri->mesh.setVert(1, Point3(0, 2, 0));
  tri->mesh.setVert(2, Point3(0, 0, 3));
  tri->mesh.setNumFaces(1);
  tri->mesh.faces[0].setVerts(0, 1, 2);
  IDerivedObject* d = CreateDerivedObject(tri);
  for (const auto& [s, enabled] : scales) {
    auto* mod = static_cast<Modifier*>(makeHostObject("TestScaleModifier"));
    mod->GetParamBlock(0)->SetValue(scale_scale, 0, s);
    mod->GetParamBlock(0)->SetValue(scale_hold, 0, hold);
    if (!enabled) mod->DisableMod();
    d->AddModifier(mod, nullptr, d->NumModifiers());
  }
  return d;
}

TEST(HostHierarchy, AttachDetachStacksAndUndo) {
  HostScene scene(&testHostLibrary().registry());
  HostSceneNode* a = scene.newNode("a");
  HostSceneNode* b = scene.newNode("b");
  HostSceneNode* c = scene.newNode("c");
  a->keys = {{0, placed(0.3f, Point3(1, 2, 3), 2)}, {160, placed(0.9f, Point3(-1, 0, 4), 2)}};
  b->keys = {{0, placed(-0.7f, Point3(0.5f, -2, 1), 0.5f)}};
  c->keys = {{0, placed(1.1f, Point3(3, 1, -2), 1.5f)}, {160, placed(1.4f, Point3(2, 1, -1), 1.5f)}};

  struct Move {
    const char* label;
    HostSceneNode* child;
    HostSceneNode* parent;  // null: Detach
  };
  for (const Move& m : std::vector<Move>{{"b under a", b, a}, {"c under b", c, b}, {"c detached", c, nullptr},
                                         {"b under c", b, c}, {"b detached", b, nullptr}}) {
    SCOPED_TRACE(m.label);
    // The world transform stays at each of the moved node's keys (then it
    // follows its new parent).
    std::vector<std::pair<TimeValue, Matrix3>> before;
    for (const auto& k : m.child->keys) before.push_back({k.first, m.child->GetNodeTM(k.first)});
    if (m.parent) m.parent->AttachChild(m.child, 1);
    else m.child->Detach(0, 1);
    EXPECT_EQ(m.child->GetParentNode(), m.parent ? static_cast<INode*>(m.parent) : scene.GetRootNode());
    for (const auto& [t, world] : before) expectNear(m.child->GetNodeTM(t), world, "tick " + std::to_string(t));
  }
  // Without keepTM the transform relative to the parent stays.
  const Matrix3 local = c->localTM(0);
  a->AttachChild(c, 0);
  expectNear(c->localTM(0), local, "local kept");
  // A node never goes under its own child.
  c->AttachChild(a, 1);
  EXPECT_EQ(a->GetParentNode(), scene.GetRootNode());

  // The stack: scales multiply, a disabled one is skipped, the validity is
  // the intersection of the object's and each applied modifier's.
  struct Stack {
    const char* label;
    std::vector<std::pair<float, bool>> scales;
    int hold;
    float factor;
    Interval valid;
  };
  for (const Stack& s : std::vector<Stack>{{"two scales", {{2, true}, {3, true}}, -1, 6, FOREVER},
                                           {"the disabled one skipped", {{2, true}, {5, false}}, -1, 2, FOREVER},
                                           {"all disabled", {{5, false}}, 4, 1, FOREVER},
                                           {"a change that holds 4 ticks", {{0.5f, true}}, 4, 0.5f, Interval(96, 104)}}) {
    SCOPED_TRACE(s.label);
    HostSceneNode* n = scene.newNode(s.label);
    n->object = scaledTriangle(s.scales, s.hold);
    const ObjectState os = n->EvalWorldState(100);
    ASSERT_NE(os.obj, nullptr);
    ASSERT_EQ(os.obj->ClassID(), triObjectClassID());
    EXPECT_NEAR(static_cast<TriObject*>(os.obj)->mesh.getVert(1).y, 2 * s.factor, 1e-6);
    EXPECT_EQ(os.Validity(100), s.valid);
    // Asked without evaluating, the same; the evaluated object stays.
    EXPECT_EQ(n->object->ObjectValidity(100), s.valid);
    EXPECT_NEAR(static_cast<TriObject*>(os.obj)->mesh.getVert(1).y, 2 * s.factor, 1e-6);
    // The base object is never changed.
    auto* base = static_cast<TriObject*>(static_cast<IDerivedObject*>(n->object)->GetObjRef());
    EXPECT_EQ(base->mesh.getVert(1).y, 2.0f);
  }
  // A world-space modifier works after the stack; the object's frame after it is the world.
  struct ToWorld : WSModifier {
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode* node) override {
      if (os->obj && os->obj->ClassID() == triObjectClassID())
        for (Point3& p : static_cast<TriObject*>(os->obj)->mesh.verts) p = p * node->GetObjectTM(t);
    }
  };
  HostSceneNode* warped = scene.newNode("warped");
  warped->keys = {{0, TransMatrix(Point3(0, 0, 10))}};
  warped->object = scaledTriangle({{2, true}}, -1);
  warped->wsm = CreateDerivedObject(nullptr);
  warped->wsm->AddModifier(new ToWorld);
  const ObjectState ws = warped->EvalWorldState(0);
  ASSERT_NE(ws.obj, nullptr);
  EXPECT_EQ(static_cast<TriObject*>(ws.obj)->mesh.getVert(1), Point3(0, 4, 10));
  expectNear(warped->GetObjTMAfterWSM(0), Matrix3(), "after the world-space modifier");
  warped->wsm->GetModifier(0)->DisableMod();
  expectNear(warped->GetObjTMAfterWSM(0), warped->GetNodeTM(0), "with it disabled");

  // An animated radius holds only at its time.
  HostSceneNode* ball = scene.newNode("ball");
  auto* sphere = static_cast<TestSphere*>(makeHostObject("TestSphere"));
  ball->object = sphere;
  EXPECT_EQ(ball->EvalWorldState(40).Validity(40), FOREVER);

  // Nodes made while holding go with Cancel; accepted steps keep their label.
  theHold.Reset();
  const size_t count = scene.nodes().size();
  theHold.Begin();
  INode* made = scene.CreateObjectNode(CreateNewTriObject());
  INode* second = scene.CreateObjectNode(CreateNewTriObject());
  ASSERT_NE(made, nullptr);
  second->AttachChild(scene.find("a"), 1);
  EXPECT_EQ(scene.nodes().size(), count + 2);
  theHold.Cancel();
  EXPECT_EQ(scene.nodes().size(), count);
  EXPECT_EQ(scene.find("a")->GetParentNode(), scene.GetRootNode());
  theHold.Begin();
  scene.CreateObjectNode(CreateNewTriObject());
  theHold.Suspend();
  scene.CreateObjectNode(CreateNewTriObject());  // not recorded
  theHold.Resume();
  theHold.Accept("Create two");
  ASSERT_EQ(theHold.Steps().size(), 1u);
  EXPECT_EQ(theHold.Steps()[0].label, "Create two");
  EXPECT_EQ(theHold.Steps()[0].changes.size(), 1u);
  EXPECT_EQ(scene.nodes().size(), count + 2);
  theHold.Reset();
}

// Two triangles folded along x = 0 (one smoothing group), a third apart in
// no group; channel 1 on.
TriObject* foldedMesh() {
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->mesh;
  m.setNumVerts(7);
  const Point3 v[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {-1, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  for (int i = 0; i < 7; i++) m.setVert(i, v[i]);
  m.setNumFaces(3);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[1].setVerts(1, 0, 3);
  m.faces[2].setVerts(4, 5, 6);
  m.faces[0].smGroup = m.faces[1].smGroup = 1;
  m.setMapSupport(1);
  for (int i = 0; i < 7; i++) m.Map(1).tv.push_back(v[i] * 0.5f);
  for (int f = 0; f < 3; f++) m.Map(1).tf[size_t(f)].setTVerts(m.faces[size_t(f)].v[0], m.faces[size_t(f)].v[1], m.faces[size_t(f)].v[2]);
  m.FaceSel().Set(2);
  return tri;
}

TEST(HostMeshInfo, TexCoordsNormalsAndWorldPoints) {
  TriObject* tri = foldedMesh();
  EXPECT_EQ(tri->mesh.FaceSel().NumberSet(), 1);
  TUtils::StaticMeshInfo info;
  info.init();
  ASSERT_EQ(info.update(nullptr, tri, 0, nullptr, 0), 1);
  Point3 tv[3];
  ASSERT_EQ(info.getTexCoords(tv, 1, 1, 0), 1);
  EXPECT_EQ(tv[2], Point3(-0.5f, 0, 0.5f));
  EXPECT_EQ(info.getTexCoords(tv, 2, 0, 0), 0);
  EXPECT_EQ(info.getTexCoords(tv, 1, 3, 0), 0);
  // The fold's shared corners average both faces' normals; the others keep their face's.
  const float h = std::sqrt(0.5f);
  struct Corner {
    int face, corner;
    Point3 normal;
  };
  for (const Corner& c : std::vector<Corner>{{0, 0, {0, 0, -1}}, {0, 2, {h, 0, -h}}, {1, 0, {0, 0, -1}},
                                             {1, 2, {-h, 0, -h}}, {2, 1, {0, 0, 1}}}) {
    SCOPED_TRACE("face " + std::to_string(c.face) + " corner " + std::to_string(c.corner));
    const Point3 n = info.getVertexNormal(c.face, c.corner);
    EXPECT_NEAR(n.x, c.normal.x, 1e-6);
    EXPECT_NEAR(n.y, c.normal.y, 1e-6);
    EXPECT_NEAR(n.z, c.normal.z, 1e-6);
  }
  // Placed scaled by 2 along x and moved: points, normals (inverse transpose), velocity, box.
  TUtils::StaticTransformedMesh placedMesh;
  const Matrix3 tm = ScaleMatrix(Point3(2, 1, 1)) * TransMatrix(Point3(0, 0, 3));
  placedMesh.init(tm, &info, tm * TransMatrix(Point3(0.5f, 0, 0)), nullptr, tm, 0);
  const Point3 p = placedMesh.getPoint(2, Point3(0, 1, 0));
  EXPECT_EQ(p, Point3(12, 0, 3));
  const Point3 n = placedMesh.getNormal(0, Point3(0, 0, 1));
  EXPECT_NEAR(n.x, 1 / std::sqrt(5.0f), 1e-6);
  EXPECT_NEAR(n.z, -2 / std::sqrt(5.0f), 1e-6);
  EXPECT_EQ(placedMesh.getVelocity(1, Point3(0.2f, 0.3f, 0.5f)), Point3(0.5f, 0, 0));
  EXPECT_EQ(placedMesh.getPoint(7, Point3(1, 0, 0)), Point3());
  const TUtils::StaticBox box = placedMesh.getBBox();
  EXPECT_EQ(box.pmin.x, -2.0f);
  EXPECT_EQ(box.pmax.x, 12.0f);
  info.freeMem();
  EXPECT_EQ(info.mesh.getNumFaces(), 0);
  tri->DeleteMe();
}

// A face whose texture vertices are the mesh's channel 1.
struct FaceShadeData : TUtils::DefaultShadeData {
  TUtils::StaticMeshInfo* info = nullptr;
  bool getFaceTexVerts(const TUtils::TeskContext& c, int channel, TUtils::Vector tv[3]) override {
    Point3 t[3];
    if (!info->getTexCoords(t, channel, c.rayresult.faceIndex, 0)) return false;
    for (int k = 0; k < 3; k++) tv[k] = TUtils::Vector(t[k].x, t[k].y, t[k].z);
    return true;
  }
};

TEST(HostShadeData, UvwAndItsFrameFromTheFaceTextureVertices) {
  TriObject* tri = foldedMesh();
  TUtils::StaticMeshInfo info;
  info.update(nullptr, tri, 0, nullptr, 0);
  FaceShadeData data;
  data.info = &info;
  TUtils::TeskContext c;
  // Face 2: corners (5, 0, 0), (6, 0, 0), (5, 1, 0), uvw half of each.
  c.rayresult.faceIndex = 2;
  c.rayresult.bary = TUtils::Vector(0.5f, 0.25f, 0.25f);
  c.rayresult.e1 = TUtils::Vector(1, 0, 0);
  c.rayresult.e2 = TUtils::Vector(0, 1, 0);
  auto* mapped = static_cast<TUtils::MappedSurface*>(data.getInterface(TUtils::EXT_MAPPED_SURFACE));
  ASSERT_EQ(mapped, static_cast<TUtils::MappedSurface*>(&data));
  const TUtils::Vector uvw = mapped->getUVWcoords(c, 1);
  EXPECT_NEAR(uvw.x, 2.625f, 1e-6);
  EXPECT_NEAR(uvw.y, 0.125f, 1e-6);
  const TUtils::Transform frame = mapped->getLocalUVWTransform(c, 1);
  const TUtils::Vector du = frame.m * TUtils::Vector(1, 0, 0), dn = frame.m * TUtils::Vector(0, 0, 1);
  EXPECT_NEAR(du.x, 0.5f, 1e-6);
  EXPECT_NEAR(du.y, 0.0f, 1e-6);
  EXPECT_NEAR(dn.x, 0.0f, 1e-6);
  EXPECT_NEAR(frame.offs.x, uvw.x, 1e-6);
  // A missing channel: the origin and the identity frame.
  EXPECT_EQ(mapped->getUVWcoords(c, 4).x, 0.0f);
  // Bound to an instance, the shade data shades through it (its core shade).
  TUtils::TRenderInstance instance;
  data.bind(&instance);
  EXPECT_EQ(instance.coreShade, static_cast<TUtils::Shadeable*>(&data));
  EXPECT_EQ(data.getShadeable(), static_cast<TUtils::Shadeable*>(&data));
  tri->DeleteMe();
}

TEST(HostTeskCore, LogChannelsAndSamples) {
  TUtils::TeskCore core;
  TUtils::RecordingProgress log;
  TUtils::TeskCoreSequenceData& sd = core.getSequenceData();
  sd.progress->progress = &log;
  sd.progress->log("fur: 12 faces\n", TUtils::HostProgress::logInfo, 3);
  sd.progress->log("fur: no source\n", TUtils::HostProgress::logWarning, 0);
  sd.progress->log("fur: out of memory\n", TUtils::HostProgress::logError, 0);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, TUtils::ProgressCallback::lineMessage);
  EXPECT_EQ(entries[0].level, 3);
  EXPECT_EQ(entries[1].kind, TUtils::ProgressCallback::lineWarning);
  EXPECT_EQ(entries[2].kind, TUtils::ProgressCallback::lineError);
  EXPECT_EQ(entries[2].text, "fur: out of memory\n");
  sd.renderChannels = {{TUtils::renderChannelHostVelocity}, {131}};
  EXPECT_TRUE(sd.hasRenderChannel(TUtils::renderChannelHostVelocity));
  EXPECT_FALSE(sd.hasRenderChannel(TUtils::renderChannelVelocity));
  // Without a ray server nothing is added; the geometry samples need motion blur.
  EXPECT_EQ(sd.rayServer->addStaticOnDemand(nullptr, 0, sd.rayServer->getCurrentId()), 0);
  struct Object : TUtils::TRenderObject {
    TUtils::TRenderInstance* newRenderInstance(INode*, TUtils::TeskCore*, int) override { return nullptr; }
  } object;
  sd.geomSamples = 5;
  EXPECT_EQ(object.getNumGeometrySamples(&core, 0), 1);
  sd.motionBlur = 1;
  EXPECT_EQ(object.getNumGeometrySamples(&core, 0), 5);
}

TEST(HostProbeScene, HostObjectsAndStacksFromAScene) {
  TUtils::TempFolder dir;
  const std::string good = dir.write("good.json", R"({"host_nodes": [
    {"name": "ball", "object": {"library": "hosttest2011.so", "class": "TestSphere", "set": ["radius=2"]},
     "modifiers": [{"library": "hosttest2011.so", "class": "TestScaleModifier", "enabled": false}]},
    {"name": "hook", "object": {"library": "hosttest2011.so", "class": "TestRenderHook"}, "parent": "ball"}]})");
  int status = 0;
  std::string out = hostprobe("-scene " + good, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ball handle 1 parent \"Scene Root\" render 0 gbuf 0 object Derived Object"), std::string::npos) << out;
  EXPECT_NE(out.find("hook handle 2 parent \"ball\" render 1 gbuf 0 object TestRenderHook"), std::string::npos) << out;
  const std::string bad = dir.write("bad.json", R"({"host_nodes": [
    {"name": "ball", "object": {"library": "other2011.so", "class": "TestSphere"}}]})");
  out = hostprobe("-scene " + bad, status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find(bad + ": host node \"ball\": object \"TestSphere\": no such class of a loaded host library \"other2011.so\""),
            std::string::npos) << out;
}

struct Heard {
  std::vector<std::string> lines;
  static void hear(void* param, NotifyInfo* info) {
    auto* h = static_cast<Heard*>(param);
    h->lines.push_back("code " + std::to_string(info->intcode));
    // The first one unregisters itself and the second while the broadcast runs.
    if (h->lines.size() == 1) UnRegisterNotification(hear, param, info->intcode);
  }
};

TEST(HostNotify, ProceduresHearTheirCodeInOrder) {
  Heard a, b;
  EXPECT_EQ(RegisterNotification(Heard::hear, &a, NOTIFY_PRE_RENDER), 1);
  EXPECT_EQ(RegisterNotification(Heard::hear, &a, NOTIFY_PRE_RENDER), 0);
  EXPECT_EQ(RegisterNotification(Heard::hear, &b, NOTIFY_POST_RENDER), 1);
  BroadcastNotification(NOTIFY_UNITS_CHANGE);
  EXPECT_TRUE(a.lines.empty());
  BroadcastNotification(NOTIFY_PRE_RENDER);
  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_EQ(a.lines, std::vector<std::string>{"code 20"});
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_EQ(b.lines, std::vector<std::string>{"code 21"});
  EXPECT_EQ(UnRegisterNotification(Heard::hear, &b, NOTIFY_POST_RENDER), 0);
}

TEST(HostCore, CoreInterfacesPropertiesAndFolders) {
  HostScene scene;
  // A core interface by id: published, found, withdrawn.
  struct Core : FPStaticInterface {
    Core() : FPStaticInterface(Interface_ID(0x4AA37035, 0x0F3A686D), "hair", nullptr, FP_CORE) {}
  } core;
  EXPECT_EQ(GetCOREInterface(core.ID), nullptr);
  RegisterCOREInterface(core.ID, &core);
  EXPECT_EQ(GetCOREInterface(core.ID), &core);
  RegisterCOREInterface(core.ID, nullptr);
  EXPECT_EQ(GetCOREInterface(core.ID), nullptr);
  // Node properties copied; the material stays the node's own.
  HostSceneNode* from = scene.newNode("from");
  from->renderHidden = TRUE, from->gbufID = 7, from->wireColor = 0x123456;
  HostSceneNode* to = scene.newNode("to");
  to->CopyProperties(from);
  EXPECT_TRUE(to->IsNodeHidden(TRUE));
  EXPECT_FALSE(to->IsNodeHidden(FALSE));
  EXPECT_EQ(to->GetGBufID(), 7u);
  EXPECT_EQ(to->GetWireColor(), 0x123456u);
  scene.setDir(APP_AUTOBACKUP_DIR, "/tmp/autoback");
  EXPECT_STREQ(scene.GetDir(APP_AUTOBACKUP_DIR), "/tmp/autoback");
  EXPECT_STREQ(scene.GetDir(APP_TEMP_DIR), "");
  // A deleted node's children go to its parent, keeping their place.
  HostSceneNode* child = scene.newNode("child");
  child->keys = {{0, TransMatrix(Point3(1, 0, 0))}};
  from->keys = {{0, TransMatrix(Point3(0, 2, 0))}};
  from->AttachChild(child, 0);
  const Matrix3 world = child->GetNodeTM(0);
  EXPECT_EQ(scene.DeleteNode(from, TRUE, FALSE), 1);
  EXPECT_EQ(child->GetParentNode(), scene.GetRootNode());
  EXPECT_EQ(child->GetNodeTM(0).GetTrans(), world.GetTrans());
  EXPECT_EQ(scene.redraws, 1);
  EXPECT_EQ(scene.DeleteNode(scene.GetRootNode()), 0);
  // A material two nodes show (a render-only node given its source's) is
  // deleted once: not with the first node, and once with the scene.
  auto* shared = static_cast<Mtl*>(makeHostObject("TestMtl"));
  HostSceneNode* first = scene.newNode("first");
  first->SetMtl(shared);
  child->SetMtl(shared);
  EXPECT_EQ(scene.DeleteNode(first, FALSE), 1);
  EXPECT_EQ(child->GetMtl(), shared);
  EXPECT_EQ(shared->NumRefs(), 1);  // still alive: its block is there
}

std::string* hookDebugText = nullptr;
void keepHookDebug(const char* text) { *hookDebugText += text; }

TEST(HostRenderHook, AddsItsNodeOnlyForTesk) {
  std::string text;
  hookDebugText = &text;
  hostSetDebugOutputSink(keepHookDebug);
  struct Case {
    const char* label;
    bool scanline;  // the host's own renderer is current (else Tesk, the scene's default)
    const char* said;
    bool node;
  };
  for (const Case& c : std::vector<Case>{{"Tesk", false, "renderer Tesk", true},
                                         {"the scanline renderer", true, "renderer other", false}}) {
    SCOPED_TRACE(c.label);
    text.clear();
    HostScene scene(&testHostLibrary().registry());
    if (c.scanline) scene.setCurrentRenderer(newHostRenderer(Class_ID(0x1, 0x0)));
    HostSceneNode* n = scene.newNode("hook");
    n->object = static_cast<Object*>(makeHostObject("TestRenderHook"));
    const size_t count = scene.nodes().size();
    theHold.Begin();
    RendParams params;
    params.width = 32, params.height = 16;
    BroadcastNotification(NOTIFY_PRE_RENDER, &params);
    EXPECT_NE(text.find("pre-render 32x16 frame 0 motion blur 0 " + std::string(c.said)), std::string::npos) << text;
    EXPECT_EQ(scene.nodes().size(), count + (c.node ? 1 : 0));
    BroadcastNotification(NOTIFY_POST_RENDER, &params);
    EXPECT_EQ(scene.nodes().size(), count);
    EXPECT_NE(text.find("post-render hold suspended 0"), std::string::npos) << text;
    theHold.Accept("render");
    // Neither change was recorded.
    ASSERT_EQ(theHold.Steps().size(), 1u);
    EXPECT_TRUE(theHold.Steps()[0].changes.empty());
    theHold.Reset();
  }
  hostSetDebugOutputSink(nullptr);
  hookDebugText = nullptr;
}

std::string loadedFile(HMODULE h) {
  link_map* map = nullptr;
  if (!h || dlinfo(h, RTLD_DI_LINKMAP, &map) != 0 || !map) return "";
  return map->l_name;
}

TEST(HostLibraryCalls, LibrariesBesideTheCallerFoldersAndMessageBoxes) {
  TUtils::TempFolder plugins, work;
  const std::string lib = std::string(TESK_HOST_BAD_PLUGIN_DIR) + "/hostnoentry2011.so";
  std::filesystem::copy_file(lib, plugins.file("HairTrPrims2011.so"));
  std::filesystem::copy_file(lib, work.file("HairTrPrims2011.so"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work.path);
  // Beside the caller first; never the working folder's copy.
  HMODULE h = loadLibraryBeside(plugins.path, "HairTrPrims2011.dll");
  EXPECT_EQ(std::filesystem::path(loadedFile(h)).parent_path(), std::filesystem::path(plugins.path));
  // Loaded, a full path finds it without loading it again.
  EXPECT_EQ(GetModuleHandleA(loadedFile(h).c_str()), h);
  if (h) FreeLibrary(h);
  if (h) FreeLibrary(h);
  EXPECT_EQ(loadLibraryBeside("", "HairTrPrims2011.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("HairTrPrims2011.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("HairTrPrims2011.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "setDRA"), nullptr);
  std::filesystem::current_path(before);

  // One folder at a time, its parent first; backslashes are separators.
  const std::string root = work.file("dra");
  struct Dir {
    std::string path;
    BOOL made;
  };
  for (const Dir& d : std::vector<Dir>{{root + "/a/b", FALSE}, {root, TRUE}, {root + "\\a", TRUE},
                                       {root + "/a/b", TRUE}, {root + "/a/b", FALSE}}) {
    SCOPED_TRACE(d.path);
    EXPECT_EQ(CreateDirectoryA(d.path.c_str(), nullptr), d.made);
  }
  EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b"));

  hostUiRecorder().clear();
  EXPECT_EQ(MessageBoxA(nullptr, "Cannot load HairTrPrims2011", "Tesk", MB_OK), IDOK);
  ASSERT_EQ(hostUiRecorder().log.size(), 1u);
  EXPECT_NE(hostUiRecorder().log[0].find("Cannot load HairTrPrims2011"), std::string::npos);
}

}  // namespace
