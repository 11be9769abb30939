// The component base on its own: test components of every creation kind
// (their blocks name the size parameters the kinds read) created by the
// host's creation in a plan view of 0.1 units a pixel, their boxes, the
// integer min/max constraint, the set forwarder, the default rollout
// procedure, and the mesh taken from tables.
#include "host/framework/HostClassDesc.h"
#include "host/lights/lightmeter/CBaseComponent.h"
#include "platform/host/HostCreateMode.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/ViewExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

enum TestParam : ParamID { tp_size = 1, tp_width, tp_length, tp_height, tp_lo, tp_hi, tp_watched };

class TestComponent : public CBaseComponent {
public:
  TestComponent(ClassDesc2* desc, unsigned short kind) : desc(desc), kind(kind) { desc->MakeAutoParamBlocks(this); }
  ClassDesc2* GetDescriptor() override { return desc; }
  unsigned short GetCreateKind() override { return kind; }
  void OnCommand(int id) override { commands.push_back(id); }
  void OnMessage(HWND, UINT msg, WPARAM, LPARAM) override { messages.push_back(msg); }
  void OnParamSet(PB2Value& v, ParamID id, int, TimeValue) override {
    if (id == tp_watched) v.f *= 2;  // the owner may change what is kept
  }
  void BuildMesh(TimeValue t) override { ivalid = FOREVER; }

  ClassDesc2* desc;
  unsigned short kind;
  std::vector<int> commands;
  std::vector<UINT> messages;
};

class TestComponentDesc : public hostkit::HostClassDesc {
public:
  TestComponentDesc(const char* name, ULONG id, unsigned short kind)
      : HostClassDesc({name, Class_ID(0x7e570000, id), GEOMOBJECT_CLASS_ID, "Test", name}), kind(kind) {}
  Animatable* Create(BOOL) override { return new (std::nothrow) TestComponent(this, kind); }
  unsigned short kind;
};

TestComponentDesc pointDesc("TestPoint", 1, CBaseComponent::kPoint);
TestComponentDesc cubeDesc("TestCube", 2, CBaseComponent::kByParameters | CBaseComponent::kCube);
TestComponentDesc boxDesc("TestBox", 3, CBaseComponent::kByParameters | CBaseComponent::kBox);
TestComponentDesc scaledDesc("TestScaled", 4, CBaseComponent::kRectangle);  // bit 15 clear: the node's scale
TestComponentDesc flatDesc("TestFlat", 5, CBaseComponent::kByParameters | CBaseComponent::kRectangle);

CBaseComponent::MinMaxConstrain intPair(tp_lo, tp_hi);
CBaseComponent::NRC forwarder;

// One block a class: every class has the size parameters but "height" (the
// box's own); the cube knows "size", not "iconsize".
void block(ParamBlockDesc2*& pb, TestComponentDesc& d, bool height) {
  pb = new ParamBlockDesc2(0, "TestBlock", 0, &d, P_AUTO_CONSTRUCT, 0,
    tp_size, "size", TYPE_FLOAT, 0, 0, p_default, 0.0, p_end,
    tp_width, "width", TYPE_FLOAT, 0, 0, p_default, 0.0, p_end,
    tp_length, "length", TYPE_FLOAT, 0, 0, p_default, 0.0, p_end,
    tp_lo, "lo", TYPE_INT, 0, 0, p_default, 0, p_accessor, static_cast<PBAccessor*>(&intPair), p_end,
    tp_hi, "hi", TYPE_INT, 0, 0, p_default, 10, p_accessor, static_cast<PBAccessor*>(&intPair), p_end,
    tp_watched, "watched", TYPE_FLOAT, 0, 0, p_default, 0.0, p_accessor, static_cast<PBAccessor*>(&forwarder), p_end,
    p_end);
  if (height) pb->AddParam(tp_height, "height", TYPE_FLOAT, 0, 0, p_default, 1.0, p_end);
}

struct Blocks {
  ParamBlockDesc2 *point, *cube, *box, *scaled, *flat;
  Blocks() {
    block(point, pointDesc, false), block(cube, cubeDesc, false), block(box, boxDesc, true);
    block(scaled, scaledDesc, false), block(flat, flatDesc, false);
  }
};
const Blocks blocks;  // alive with the program, as a library's are

// A scene with a plan view: 400 pixels over 40 units at the construction plane, pixel (200, 200) at the origin.
struct PlanScene {
  HostScene scene;
  ViewExp* view = nullptr;
  PlanScene() {
    view = scene.addViewport("Plan", 400, 400);
    view->setEye({0, 0, 20}, {0, 0, 0}, float(M_PI / 2));
  }
  // Plays the mouse: presses are points, moves are drags; the answers in order.
  std::vector<int> create(ClassDesc* d, const std::vector<std::pair<int, IPoint2>>& events) {
    HostCreateMode mode(scene, d);
    scene.PushCommandMode(&mode);
    std::vector<int> answers;
    int point = 0;
    for (const auto& [msg, m] : events) {
      const int a = mode.proc(view->GetHWnd(), msg, point, 0, m);
      answers.push_back(a);
      if (msg == MOUSE_POINT) point = a ? point + 1 : 0;
    }
    scene.RemoveMode(&mode);
    return answers;
  }
  TestComponent* made() {
    return scene.nodes().empty() ? nullptr : static_cast<TestComponent*>(scene.nodes().back()->GetObjectRef());
  }
};

void expectNear(const Point3& a, const Point3& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

}  // namespace

TEST(CBaseComponent, CreationKindsAndTheirBoxes) {
  struct Case {
    const char* label;
    ClassDesc* desc;
    std::vector<std::pair<int, IPoint2>> events;
    std::vector<int> answers;
    Point3 position, boxMin, boxMax;
    float scale;  // the node's x axis length
  } cases[] = {
      {"a point: one click", &pointDesc, {{MOUSE_POINT, {230, 180}}}, {0}, {3, 2, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1},
       1},
      {"a cube: twice the drag's distance", &cubeDesc,
       {{MOUSE_POINT, {200, 200}}, {MOUSE_MOVE, {230, 240}}, {MOUSE_POINT, {230, 240}}}, {1, 1, 0}, {0, 0, 0},
       {-5, -5, 0}, {5, 5, 10}, 1},
      {"a rectangle without its parameters: the node's scale", &scaledDesc,
       {{MOUSE_POINT, {200, 200}}, {MOUSE_MOVE, {230, 240}}, {MOUSE_POINT, {230, 240}}}, {1, 1, 0}, {0, 0, 0},
       {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}, 5},
      {"a rectangle: the node at the middle", &flatDesc,
       {{MOUSE_POINT, {200, 200}}, {MOUSE_MOVE, {240, 220}}, {MOUSE_POINT, {240, 220}}}, {1, 1, 0}, {2, -1, 0},
       {-2, -1, 0}, {2, 1, 1}, 1},
      {"a box: the height after the second click", &boxDesc,
       {{MOUSE_POINT, {200, 200}}, {MOUSE_MOVE, {240, 220}}, {MOUSE_POINT, {240, 220}}, {MOUSE_MOVE, {240, 190}},
        {MOUSE_POINT, {240, 190}}},
       {1, 1, 1, 1, 0}, {2, -1, 0}, {-2, -1, 0}, {2, 1, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlanScene s;
    EXPECT_EQ(s.create(c.desc, c.events), c.answers);
    ASSERT_EQ(s.scene.nodes().size(), 1u);
    HostSceneNode* node = s.scene.nodes()[0].get();
    const Matrix3 tm = node->GetNodeTM(0);
    expectNear(tm.GetTrans(), c.position, 1e-4f, "the node");
    EXPECT_NEAR(tm.GetRow(0).Length(), c.scale, 1e-4f);
    Box3 box;
    s.made()->GetLocalBoundBox(0, node, nullptr, box);
    expectNear(box.pmin, c.boxMin, 1e-4f, "the local box");
    expectNear(box.pmax, c.boxMax, 1e-4f, "the local box");
    Box3 world;
    s.made()->GetWorldBoundBox(0, node, nullptr, world);
    expectNear(world.pmin, c.boxMin * tm, 1e-4f, "the world box");
  }

  // The callback's own count: an abort resets it, so the next click is a first point again.
  PlanScene s;
  auto* c = static_cast<TestComponent*>(cubeDesc.Create(FALSE));
  CreateMouseCallBack* cb = c->GetCreateMouseCallBack();
  Matrix3 mat;
  EXPECT_EQ(cb->proc(s.view, MOUSE_POINT, 0, 0, {200, 200}, mat), CREATE_CONTINUE);
  EXPECT_EQ(cb->proc(s.view, MOUSE_ABORT, 1, 0, {}, mat), CREATE_ABORT);
  EXPECT_EQ(cb->proc(s.view, MOUSE_POINT, 0, 0, {210, 200}, mat), CREATE_CONTINUE);
  expectNear(mat.GetTrans(), {1, 0, 0}, 1e-4f, "a first point again");
  EXPECT_EQ(cb->proc(s.view, MOUSE_FREEMOVE, 0, 0, {300, 300}, mat), CREATE_CONTINUE) << "other events go on";
  EXPECT_EQ(cb->proc(s.view, MOUSE_POINT, 1, 0, {220, 200}, mat), CREATE_STOP);
  EXPECT_NEAR(c->pblock2->GetFloat(tp_size), 2, 1e-4f);
  c->DeleteMe();
}

TEST(CBaseComponent, AccessorsRolloutProcedureAndMeshTables) {
  auto* c = static_cast<TestComponent*>(flatDesc.Create(FALSE));
  ASSERT_NE(c, nullptr);
  IParamBlock2* pb = c->pblock2;
  // Integers are kept ordered alike.
  pb->SetValue(tp_lo, 0, 20);
  EXPECT_EQ(pb->GetInt(tp_lo), 10);
  pb->SetValue(tp_hi, 0, 5);
  EXPECT_EQ(pb->GetInt(tp_hi), 10);
  pb->SetValue(tp_hi, 0, 15);
  pb->SetValue(tp_lo, 0, 12);
  EXPECT_EQ(pb->GetInt(tp_lo), 12);
  // The forwarder hands the set value to the owner, which may change it.
  pb->SetValue(tp_watched, 0, 1.5f);
  EXPECT_EQ(pb->GetFloat(tp_watched), 3.0f);
  // Parameters by name.
  ParamID id = 0;
  EXPECT_EQ(c->FindParam("length", id), pb);
  EXPECT_EQ(id, tp_length);
  EXPECT_EQ(c->FindParam("nothing", id), nullptr);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(c->GetFloatParam("hi", 0, -1), 15.0f) << "an integer read as a number";
  EXPECT_EQ(c->GetFloatParam("nothing", 0, -1), -1.0f);
  CStr name("");
  c->GetClassName(name);
  EXPECT_STREQ(name.data(), "Object");
  EXPECT_STREQ(c->InitNodeName(), "TestFlat");
  EXPECT_STREQ(c->GetParameterName(), "Parameter");
  EXPECT_EQ(c->ClassID(), flatDesc.ClassID());

  // The default rollout procedure: commands to OnCommand by control id, every message to OnMessage.
  CBaseComponent::DefaultDlgProc proc(c);
  EXPECT_EQ(proc.DlgProc(0, nullptr, nullptr, WM_COMMAND, (WPARAM(BN_CLICKED) << 16) | 1234, 0), 0);
  EXPECT_EQ(proc.DlgProc(0, nullptr, nullptr, WM_INITDIALOG, 0, 0), 0);
  EXPECT_EQ(c->commands, std::vector<int>{1234});
  EXPECT_EQ(c->messages, (std::vector<UINT>{WM_COMMAND, WM_INITDIALOG}));

  // The mesh from tables: a face naming a vertex the table lacks is left out; edge flags by bit.
  c->SetMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 4, 5, 0, 1, 3, 1, 7});
  ASSERT_EQ(c->mesh.getNumVerts(), 3);
  ASSERT_EQ(c->mesh.getNumFaces(), 1);
  EXPECT_EQ(c->mesh.faces[0].smGroup, 4u);
  EXPECT_TRUE(c->mesh.faces[0].getEdgeVis(0) && !c->mesh.faces[0].getEdgeVis(1) && c->mesh.faces[0].getEdgeVis(2));
  c->SetMesh({}, {});
  EXPECT_EQ(c->mesh.getNumVerts(), 0);
  EXPECT_EQ(c->mesh.getNumFaces(), 0);
  c->DeleteMe();
}
