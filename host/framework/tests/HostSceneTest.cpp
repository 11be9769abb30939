// The host scene of a scene file: transforms of parented nodes at two
// times, groups, hidden flags, handles, render and G-buffer ids, the
// polygon object's conversion; the scene file's faults as one line each;
// and function publishing on a scene through hostprobe -call and -prop.
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostSceneFile.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A unit quad and a pentagon beside it.
const char* quadAndPentagon =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "v 2 0 0\nv 3 0 0\nv 3.5 1 0\nv 2.5 2 0\nv 1.5 1 0\n"
    "f 1 2 3 4\nf 5 6 7 8 9\n";

// parent: moves from x = 1 (tick 0) to x = 3 (tick 160) and turns a quarter
// about z (x towards -y: the matrix is three columns); child: 2 along the parent's x; g > (a, inner > b).
const char* sceneText = R"({
  "host_nodes": [
    {"name": "parent", "obj": "poly.obj", "poly": true, "object_id": 7,
     "transform": {"keys": [[0, {"offset": [1, 0, 0]}], [160, {"matrix": [[0, -1, 0], [1, 0, 0], [0, 0, 1]], "offset": [3, 0, 0]}]]}},
    {"name": "child", "parent": "parent", "obj": "poly.obj", "object_id": 9, "transform": {"offset": [2, 0, 0]}},
    {"name": "g", "group": true, "target": "child", "wire_color": [255, 128, 0]},
    {"name": "a", "parent": "g", "hidden": true},
    {"name": "inner", "parent": "g", "group": true},
    {"name": "b", "parent": "inner", "render_hidden": true, "obj": "poly.obj"}
  ]
})";

struct SceneFixture : ::testing::Test {
  TUtils::TempFolder dir;
  HostClassRegistry classes;
  std::string scenePath;
  void SetUp() override {
    write(dir.file("poly.obj"), quadAndPentagon);
    scenePath = dir.file("scene.json");
    write(scenePath, sceneText);
  }
};

TEST_F(SceneFixture, NodesTransformsGroupsAndIds) {
  HostScene scene(&classes);
  std::string why;
  ASSERT_TRUE(loadHostScene(scenePath, scene, &classes, why)) << why;
  ASSERT_EQ(GetCOREInterface(), &scene);

  struct Case {
    const char* node;
    TimeValue t;
    Point3 origin, xAxis;  // world position of the node, image of its x axis
  } transforms[] = {{"parent", 0, {1, 0, 0}, {1, 0, 0}},
                    {"parent", 160, {3, 0, 0}, {0, -1, 0}},
                    {"child", 0, {3, 0, 0}, {1, 0, 0}},
                    {"child", 160, {3, -2, 0}, {0, -1, 0}}};
  for (const Case& c : transforms) {
    SCOPED_TRACE(std::string(c.node) + " at " + std::to_string(c.t));
    INode* n = scene.find(c.node);
    const Matrix3 tm = n->GetObjTMAfterWSM(c.t);
    const Point3 o = Point3(0, 0, 0) * tm, x = VectorTransform(tm, Point3(1, 0, 0));
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(o[k], c.origin[k], 1e-6);
      EXPECT_NEAR(x[k], c.xAxis[k], 1e-6);
    }
  }

  struct Flags {
    const char* node;
    BOOL head, member, hidden, hiddenForRender;
    int renderID;
    ULONG gbufID;
    int children;
  } flags[] = {{"parent", FALSE, FALSE, FALSE, FALSE, 0, 7, 1}, {"child", FALSE, FALSE, FALSE, FALSE, 1, 9, 0},
               {"g", TRUE, FALSE, FALSE, FALSE, -1, 0, 2},      {"a", FALSE, TRUE, TRUE, TRUE, -1, 0, 0},
               {"inner", TRUE, TRUE, FALSE, FALSE, -1, 0, 1},   {"b", FALSE, TRUE, FALSE, TRUE, 2, 0, 0}};
  for (const Flags& f : flags) {
    SCOPED_TRACE(f.node);
    INode* n = scene.find(f.node);
    EXPECT_EQ(n->IsGroupHead(), f.head);
    EXPECT_EQ(n->IsGroupMember(), f.member);
    EXPECT_EQ(n->IsNodeHidden(FALSE), f.hidden);
    EXPECT_EQ(n->IsNodeHidden(TRUE), f.hiddenForRender);
    EXPECT_EQ(n->GetRenderID(), f.renderID);
    EXPECT_EQ(n->GetGBufID(), f.gbufID);
    EXPECT_EQ(n->NumberOfChildren(), f.children);
    EXPECT_EQ(scene.GetINodeByHandle(n->GetHandle()), n);
  }
  EXPECT_EQ(scene.find("inner")->GetChildNode(0), scene.find("b"));
  EXPECT_EQ(scene.find("g")->GetTarget(), scene.find("child"));
  EXPECT_EQ(scene.find("g")->GetWireColor(), 0x0080ffu);  // red in the low byte
  EXPECT_EQ(scene.GetRootNode()->NumberOfChildren(), 2);  // parent and g
  EXPECT_EQ(scene.GetINodeByHandle(0), scene.GetRootNode());
  EXPECT_EQ(scene.GetINodeByHandle(7), nullptr);
}

TEST_F(SceneFixture, PolygonObjectConvertsToTriangles) {
  HostScene scene(&classes);
  std::string why;
  ASSERT_TRUE(loadHostScene(scenePath, scene, &classes, why)) << why;
  Object* poly = scene.find("parent")->EvalWorldState(0).obj;
  ASSERT_EQ(poly->ClassID(), polyObjectClassID());
  ASSERT_TRUE(poly->CanConvertToType(triObjectClassID()));
  auto* tri = static_cast<TriObject*>(poly->ConvertToType(0, triObjectClassID()));
  ASSERT_NE(tri, poly);
  const MNMesh& mm = static_cast<PolyObject*>(poly)->mm;
  const Mesh& m = tri->mesh;
  ASSERT_EQ(m.getNumVerts(), mm.VNum());
  for (int i = 0; i < m.getNumVerts(); i++) EXPECT_EQ(m.getVert(i), mm.v[size_t(i)].p) << i;
  EXPECT_EQ(m.getNumFaces(), (4 - 2) + (5 - 2));
  const DWORD firstOfPentagon[3] = {4, 5, 6};
  for (int k = 0; k < 3; k++) EXPECT_EQ(m.faces[2].v[k], firstOfPentagon[k]);
  tri->DeleteMe();
  // The child's triangle object converts to itself.
  Object* own = scene.find("child")->GetObjectRef();
  EXPECT_EQ(own->ConvertToType(0, triObjectClassID()), own);
  EXPECT_FALSE(own->CanConvertToType(Class_ID(0x1234, 0)));
}

TEST(HostSceneFile, FaultsNameTheSceneAndTheNode) {
  TUtils::TempFolder dir;
  HostClassRegistry classes;
  write(dir.file("poly.obj"), quadAndPentagon);
  struct Case {
    const char* label;
    const char* nodes;
    const char* message;
  } cases[] = {
      {"unknown parent", R"([{"name": "x", "parent": "nobody"}])", "host node \"x\": its parent \"nobody\" is not a host node of the file"},
      {"parent loop", R"([{"name": "p", "parent": "q"}, {"name": "q", "parent": "p"}])", "host node \"p\": its parents form a loop"},
      {"missing obj", R"([{"name": "m", "obj": "missing.obj"}])", "host node \"m\": "},
      {"taken name", R"([{"name": "n"}, {"name": "n"}])", "host node \"n\": the name is taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file(std::string(c.label) + ".json");
    write(path, std::string("{\"host_nodes\": ") + c.nodes + "}");
    HostScene scene(&classes);
    std::string why;
    EXPECT_FALSE(loadHostScene(path, scene, &classes, why));
    EXPECT_EQ(why.rfind(path + ": " + c.message, 0), 0u) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

// hostprobe on the kit's test library: the map's mixin on a scene.
std::string hostprobe(const std::string& args, int& status) {
  std::string out;
  FILE* p = popen((std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOSTKIT_TEST_PLUGIN_DIR + " " + args + " 2>&1").c_str(), "r");
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST_F(SceneFixture, FunctionsAndPropertiesThroughHostprobe) {
  struct Case {
    const char* args;
    int status;
    const char* output;
  } cases[] = {
      {"KitAnyMap -call scaled 1.5 4", 0, "scaled = 6\n"},
      {"KitAnyMap -prop strength -prop strength=0.25 -prop label", 0,
       "strength = 0.5\nstrength = 0.25\nlabel = \"KitAnyMap\"\n"},
      {"KitTeskMap -call pick parent,b -call picked -call nothing", 0, "pick = 2\npicked = [parent, b]\nnothing = undefined\n"},
      {"KitAnyMap -call vanish", 1, "hostprobe: -call: no published function \"vanish\"\n"},
      {"KitAnyMap -call scaled 1", 1, "hostprobe: -call scaled: takes 2 arguments, not 1\n"},
      {"KitAnyMap -call scaled x 2", 1, "hostprobe: -call scaled: argument 1 (value) \"x\" is not a float\n"},
      {"KitAnyMap -call pick nobody", 1, "hostprobe: -call pick: argument 1 (nodes) \"nobody\" is not a list of nodes of the scene\n"},
      {"KitAnyMap -prop label=x", 1, "hostprobe: -prop label: the property is read-only\n"},
      {"KitAnyMap -prop weight", 1, "hostprobe: -prop: no published property \"weight\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = 0;
    const std::string out = hostprobe(std::string("-scene ") + scenePath + " " + c.args, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, c.output);
  }
}

TEST_F(SceneFixture, ShadeContextFieldsThroughHostprobeEval) {
  struct Case {
    const char* args;
    float r, g, b;
  } cases[] = {
      {"KitAnyMap -sc node=child -sc mtlNum=3", 1, 9, 3},       // render id, G-buffer id, mtlNum
      {"KitAnyMap -sc nodeID=5", -1, -1, 0},                     // no host node
      {"KitObjectPointMap -sc node=child -sc P=4,1,0.5", 1, 1, 0.5f},  // child at (3, 0, 0) at tick 0
      {"KitWorldPointMap -sc node=child -sc P=4,1,0.5", 4, 1, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir.file("eval.exr");
    int status = 0;
    const std::string text = hostprobe("-scene " + scenePath + " " + c.args + " -eval 2x1 " + out, status);
    ASSERT_EQ(status, 0) << text;
    TUtils::Image image;
    std::string why;
    ASSERT_TRUE(TUtils::readEXR(out, image, why)) << why;
    const float* p = image.pixel(1, 0);
    EXPECT_NEAR(p[0], c.r, 1e-6f);
    EXPECT_NEAR(p[1], c.g, 1e-6f);
    EXPECT_NEAR(p[2], c.b, 1e-6f);
  }
  struct Bad {
    const char* args;
    const char* message;
  } bad[] = {
      {"-sc colour=1", "hostprobe: -sc: unknown field \"colour\" (node, nodeID, mtlNum, P, uvw, points, doMaps, N, V, basis, perturb, context)\n"},
      {"-sc node=nobody", "hostprobe: -sc node: \"nobody\" is not a node of the -scene\n"},
      {"-sc mtlNum=x", "hostprobe: -sc mtlNum: \"x\" is not an integer\n"},
      {"-sc V=1,2", "hostprobe: -sc V: \"1,2\" is not x,y,z\n"},
      {"-sc points=/nonexistent/points.txt", "hostprobe: -sc points: cannot read \"/nonexistent/points.txt\"\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args);
    int status = 0;
    EXPECT_EQ(hostprobe("-scene " + scenePath + " KitAnyMap " + b.args + " -eval 2x1 " + dir.file("bad.exr"), status),
              b.message);
    EXPECT_EQ(status, 1);
  }
}

TEST_F(SceneFixture, HostprobePrintsTheSceneAndListsTheKitsClasses) {
  int status = 0;
  const std::string scene = hostprobe("-scene " + scenePath, status);
  EXPECT_EQ(status, 0) << scene;
  EXPECT_NE(scene.find("child handle 2 parent \"parent\" render 1 gbuf 9 object Editable Mesh\n"), std::string::npos) << scene;
  EXPECT_NE(scene.find("inner handle 5 parent \"g\" render -1 gbuf 0 group member object none\n"), std::string::npos) << scene;
  const std::string list = hostprobe("-list", status);
  EXPECT_NE(list.find("category \"\" internal \"KitAnyMapInternal\" public"), std::string::npos) << list;
  EXPECT_NE(list.find("category \"\" internal \"SkeletonTexmap\" hidden"), std::string::npos) << list;
  write(dir.file("loop.json"), R"({"host_nodes": [{"name": "p", "parent": "p"}]})");
  const std::string loop = hostprobe("-scene " + dir.file("loop.json"), status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(loop, "hostprobe: " + dir.file("loop.json") + ": host node \"p\": its parents form a loop\n");
}

}  // namespace
