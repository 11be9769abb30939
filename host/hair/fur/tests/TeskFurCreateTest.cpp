// How a fur object comes into a scene: the creation offered for one
// selection of a geometric node only (one table), the fur node at the
// source's transform as its child with `sourceNode` set, following it when
// it moves, the creation stopped when the source goes, and the scripted
// creation of hostprobe -create.
#include "host/hair/fur/TeskFurCreate.h"
#include "host/hair/fur/tests/TeskFurFixture.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// An object of another kind than geometry.
class HelperObject : public Object {
public:
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
};

ClassDesc* furDesc() { return furLibrary().registry().find("TeskFur")->desc; }

HostSceneNode* meshNode(HostScene& scene, const std::string& name, const Matrix3& tm) {
  HostSceneNode* n = scene.newNode(name);
  n->setObject(CreateNewTriObject());
  n->keys = {{0, tm}};
  return n;
}

bool has(const std::vector<std::string>& events, const std::string& e) {
  return std::find(events.begin(), events.end(), e) != events.end();
}

void expectSameTM(const Matrix3& a, const Matrix3& b) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(a.GetRow(r)[c], b.GetRow(r)[c], 1e-5f) << "row " << r << " column " << c;
}

HostSceneNode* furNodeOf(HostScene& scene) {
  for (const auto& n : scene.nodes())
    if (n->object && n->object->ClassID() == teskFurClassID()) return n.get();
  return nullptr;
}

}  // namespace

TEST(TeskFurCreate, OfferedOnlyForOneGeometricNodeThatIsNoFur) {
  HostScene scene;
  HostSceneNode* a = meshNode(scene, "a", TransMatrix({1, 2, 3}));
  HostSceneNode* b = meshNode(scene, "b", Matrix3());
  HostSceneNode* helper = scene.newNode("helper");
  helper->setObject(new HelperObject);
  HostSceneNode* empty = scene.newNode("empty");
  HostSceneNode* furNode = scene.newNode("fur");
  furNode->setObject(static_cast<Object*>(furDesc()->Create(FALSE)));
  struct Case {
    const char* label;
    std::vector<HostSceneNode*> selected;
    bool offered;
  } cases[] = {
      {"nothing selected", {}, false},         {"one mesh", {a}, true},
      {"two meshes", {a, b}, false},           {"a helper", {helper}, false},
      {"a node without object", {empty}, false}, {"a fur node", {furNode}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    scene.ClearNodeSelection();
    for (HostSceneNode* n : c.selected) scene.SelectNode(n, 0);
    EXPECT_EQ(furDesc()->OkToCreate(&scene) != 0, c.offered);
    const size_t nodes = scene.nodes().size();
    EXPECT_EQ(furDesc()->BeginCreate(&scene), 1);
    EXPECT_EQ(scene.nodes().size(), nodes + (c.offered ? 1 : 0));
    EXPECT_EQ(scene.GetCommandMode() != nullptr, c.offered);
    furDesc()->EndCreate(&scene);
    EXPECT_EQ(scene.GetCommandMode(), nullptr);
  }
}

TEST(TeskFurCreate, FurNodeSitsAtItsSourceAsItsChild) {
  HostScene scene;
  Matrix3 at(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(10, 20, 5));
  HostSceneNode* source = meshNode(scene, "source", at);
  source->keys.push_back({160, TransMatrix({-4, 0, 8})});
  scene.SelectNode(source);
  ASSERT_EQ(furDesc()->BeginCreate(&scene), 1);
  HostSceneNode* furNode = furNodeOf(scene);
  ASSERT_NE(furNode, nullptr);
  CommandMode* mode = scene.GetCommandMode();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->ID(), int(0xC78A3ABDu));
  EXPECT_EQ(mode->Class(), 9);
  int points = -1;
  ASSERT_NE(mode->MouseProc(&points), nullptr);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(mode->MouseProc(nullptr)->proc(nullptr, MOUSE_POINT, 0, 0, IPoint2()), 0);
  EXPECT_EQ(mode->ChangeFGProc(), CHANGE_FG_SELECTED);
  EXPECT_TRUE(mode->ChangeFG(nullptr));

  EXPECT_EQ(furNode->GetParentNode(), source);
  EXPECT_TRUE(furNode->Selected());
  EXPECT_FALSE(source->Selected());
  auto* fur = static_cast<TeskFur*>(furNode->object);
  EXPECT_EQ(fur->paramsBlock->GetINode(fp_sourceNode, 0), source);
  // Placed at the source's transform, and moving with it.
  for (TimeValue t : {TimeValue(0), TimeValue(80), TimeValue(160)}) {
    SCOPED_TRACE(t);
    expectSameTM(furNode->GetNodeTM(t), source->GetNodeTM(t));
  }
  EXPECT_TRUE(has(scene.events, "set-key mode suspended"));
  auto* furMode = static_cast<CreateFurMode*>(mode);
  EXPECT_EQ(furMode->GetReference(0), source);
  furDesc()->EndCreate(&scene);
  EXPECT_TRUE(has(scene.events, "set-key mode resumed"));
  EXPECT_EQ(scene.GetCommandMode(), nullptr);
  EXPECT_EQ(furMode->GetReference(0), nullptr);
}

TEST(TeskFurCreate, DeletingTheSourceStopsTheCreation) {
  HostScene scene;
  HostSceneNode* source = meshNode(scene, "source", TransMatrix({1, 0, 0}));
  scene.SelectNode(source);
  ASSERT_EQ(furDesc()->BeginCreate(&scene), 1);
  auto* furMode = static_cast<CreateFurMode*>(scene.GetCommandMode());
  ASSERT_NE(furMode, nullptr);
  ASSERT_EQ(furMode->GetReference(0), source);
  HostSceneNode* furNode = furNodeOf(scene);
  ASSERT_NE(furNode, nullptr);
  EXPECT_FALSE(has(scene.events, "stop creating"));
  scene.DeleteNode(source);
  EXPECT_TRUE(has(scene.events, "stop creating"));
  EXPECT_EQ(scene.GetCommandMode(), nullptr);
  EXPECT_EQ(furMode->GetReference(0), nullptr);
  // The fur node stays, now under the root, with an empty source: an icon and no fur.
  ASSERT_EQ(furNodeOf(scene), furNode);
  EXPECT_EQ(furNode->GetParentNode(), scene.GetRootNode());
  EXPECT_EQ(static_cast<TeskFur*>(furNode->object)->paramsBlock->GetINode(fp_sourceNode, 0), nullptr);
  furDesc()->EndCreate(&scene);
}

// hostprobe -create: the selection before `create` decides; refused, the scene stays as it was.
TEST(TeskFurCreate, ScriptedCreationTakesTheSelection) {
  struct Case {
    const char* label;
    const char* script;
    bool made;
  } cases[] = {
      {"the box selected", "select box\ncreate\n", true},
      {"nothing selected", "create\n", false},
      {"a node without object", "select empty\ncreate\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A folder of the case's own: a fixed name under /tmp is shared with
    // every other run of the test on the machine.
    TUtils::TempFolder dir;
    const std::string script = dir.write("fur-create.txt", c.script);
    int status = 0;
    const std::string out =
        hostprobe("TeskFur -scene " + furData("fursource.json") + " -create -script " + script, status);
    ASSERT_EQ(status, 0) << out;
    const bool made = out.find("\"TeskFur4\" TeskFur at (10,20,5) selected") != std::string::npos;
    EXPECT_EQ(made, c.made) << out;
    EXPECT_EQ(out.find("creation of TeskFur not offered") != std::string::npos, !c.made) << out;
    EXPECT_EQ(out.find("enter command mode -947242307") != std::string::npos, c.made) << out;
  }
}
