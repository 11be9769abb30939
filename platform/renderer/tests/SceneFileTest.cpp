// Scene files: a good scene through the real plug-in libraries, and a table
// of broken ones that each give one clear message.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/renderer/SceneFile.h"
#include "tools/paramdump/PluginManager.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a predefined macro, Clang through __has_feature. Either way
// heldBytes has to ask the sanitizer's allocator, because mallinfo2 describes the glibc heap,
// which the sanitizer replaces. The check is nested so that a preprocessor without __has_feature
// never has to parse its call.
#define SCENE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENE_TEST_ASAN 1
#endif
#endif
#ifdef SCENE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using namespace TUtils;

namespace {

// A fresh directory that lives as long as the object and goes with all its contents. It is not
// meant to be copied: each copy's destructor would remove the same directory.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp writes the unique name over the X's in place, so this has to be a writable array,
    // not a pointer to a literal.
    char pattern[] = "/tmp/scene-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& text) const {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out. A name written twice is truncated first, which the table
    // tests below rely on.
    std::ofstream(path / name) << text;
    return (path / name).string();
  }
};

// The plug-in manager is shared by the whole suite, while each test gets its own directory.
// Plug-ins that one test left in the manager would therefore show up in the next.
class SceneFileTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_*.so", nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    // Runs after the last test, when the scenes, which are locals of the tests, are already
    // destroyed, so no scene outlives the manager that made its plug-ins.
    manager->release();
    manager = nullptr;
  }
  static DefaultPluginManager* manager;
  TempDir dir;
};

DefaultPluginManager* SceneFileTest::manager = nullptr;

// Neither the plug-in nor its interface is checked here, so p must be a plug-in that answers
// EXT_TESK_PLUGIN.
TeskPluginParameter* param(Plugin* p, const char* name) {
  return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->getParameter(name);
}

TEST_F(SceneFileTest, GoodSceneFillsEveryKindOfValue) {
  TESK_REQUIRE_TEST_DATA();
  std::string objPath = std::string(TESK_DATA_DIR) + "/meshes/spot.obj";
  // objPath is spliced into the JSON as it is, so the data directory must not contain quotes or
  // backslashes.
  std::string path = dir.write("good.json", R"({
    "render": {"width": 64, "height": 48, "samples": 4, "output": "out.png",
               "camera": {"position": [0, 1, 4], "target": [0, 0.5, 0], "fov": 40}},
    "plugins": [
      {"type": "GeomStaticMesh", "name": "spot", "obj": ")" + objPath + R"(",
       "params": {"weld_threshold": 0.001, "reference_mesh": "@plane",
                  "reference_transform": {"matrix": [[2,0,0],[0,2,0],[0,0,2]], "offset": [1, 2, 3]}}},
      {"type": "GeomStaticMesh", "name": "plane",
       "params": {"vertices": [[-1,0,-1],[1,0,-1],[1,0,1],[-1,0,1]], "faces": [0,1,2, 0,2,3],
                  "dynamic_geometry": true,
                  "velocities": {"keys": [[0, [[0,0,0],[0,0,0],[0,0,0],[0,0,0]]], [1, [[0,1,0],[0,1,0],[0,1,0],[0,1,0]]]]}}}
    ]})");
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  EXPECT_EQ(scene.render.width, 64);
  EXPECT_EQ(scene.render.camera.position, Vector(0, 1, 4));
  EXPECT_EQ(scene.render.output, "out.png");
  Plugin* spot = scene.find("spot");
  Plugin* plane = scene.find("plane");
  ASSERT_NE(spot, nullptr);
  EXPECT_STREQ(spot->getPluginName(), "spot");
  // The params of "spot" give no vertices, so these can come only from the OBJ file, and so can
  // the map channel below.
  EXPECT_GT(param(spot, "vertices")->getCount(), 1000);
  EXPECT_EQ(param(spot, "map_channels")->getCount(), 1);
  // "spot" refers to "@plane" before the scene defines it, so this also checks that references are
  // resolved whatever the order of the plug-ins.
  EXPECT_EQ(param(spot, "reference_mesh")->getPlugin(), plane);
  EXPECT_EQ(param(spot, "reference_transform")->getTransform().offs, Vector(1, 2, 3));
  EXPECT_FLOAT_EQ(param(spot, "weld_threshold")->getFloat(), 0.001f);
  EXPECT_EQ(param(plane, "dynamic_geometry")->getBool(), 1);
  EXPECT_EQ(param(plane, "faces")->getIntList().size(), 6);
  // Vertex 2 has velocity (0,0,0) at key 0 and (0,1,0) at key 1, so linear interpolation at 0.5
  // gives y = 0.5.
  EXPECT_FLOAT_EQ(param(plane, "velocities")->getVector(2, 0.5).y, 0.5f);
}

// Two values alike: kind, numbers and elements.
void expectSameValue(const TeskParamValue* a, const TeskParamValue* b) {
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->kind, b->kind);
  // Exact comparison, without tolerance: 0.1 or 2.5e-3 must come out the same from the OBJ reader
  // as from the JSON reader.
  for (int k = 0; k < a->numCount(); k++) EXPECT_EQ(a->num[k], b->num[k]) << k;
  ASSERT_EQ(a->list.size(), b->list.size());
  for (size_t i = 0; i < a->list.size(); i++) expectSameValue(&a->list[i], &b->list[i]);
}

// The lists an OBJ file gives are those the same mesh written in "params" gives.
TEST_F(SceneFileTest, AnObjFileGivesTheListsItsParamsWouldGive) {
  // One quad with 1-based indices. Split as a fan it gives the triangles 0,1,2 and 0,2,3. Its
  // fourth corner reuses the first texture coordinate, so the texture corners 0,1,2,0 become 0,1,2
  // and 0,2,0, unlike the vertex faces. The single normal makes all six face normal indices 0.
  dir.write("quad.obj", "v 0.1 0 -3\nv 1 0 0\nv 1 1 0\nv 0 1 2.5e-3\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
                        "f 1/1/1 2/2/1 3/3/1 4/1/1\n");
  const std::string mesh = R"("vertices": [[0.1, 0, -3], [1, 0, 0], [1, 1, 0], [0, 1, 2.5e-3]], "faces": [0, 1, 2, 0, 2, 3])";
  // The relative "quad.obj" is found beside the scene file, so both must be written to the same
  // directory. TexPtex also keeps the face before its split: four corners in origFaces, with
  // degree 4.
  const std::string path = dir.write("lists.json", R"({"plugins": [
      {"type": "GeomStaticMesh", "name": "meshObj", "obj": "quad.obj", "params": {"dynamic_geometry": true}},
      {"type": "GeomStaticMesh", "name": "meshParams", "params": {"dynamic_geometry": true, )" + mesh + R"(,
       "normals": [[0, 0, 1]], "faceNormals": [0, 0, 0, 0, 0, 0],
       "map_channels": [[1, [[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 1, 2, 0, 2, 0]]]}},
      {"type": "TexPtex", "name": "ptexObj", "obj": "quad.obj"},
      {"type": "TexPtex", "name": "ptexParams", "params": {)" + mesh + R"(, "origFaces": [0, 1, 2, 3], "origFacesDegree": [4]}}]})");
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  // The type is the first half of two plug-in names: "mesh" compares "meshObj" with "meshParams".
  struct Case {
    const char* type;
    std::vector<const char*> names;
  } cases[] = {{"mesh", {"vertices", "faces", "normals", "faceNormals", "map_channels", "dynamic_geometry"}},
               {"ptex", {"vertices", "faces", "origFaces", "origFacesDegree"}}};
  for (const Case& c : cases) {
    for (const char* name : c.names) {
      // Failures inside expectSameValue report that helper's line, so the trace adds which plug-in
      // pair and parameter were being compared.
      SCOPED_TRACE(std::string(c.type) + " " + name);
      TeskPluginParameter* fromObj = param(scene.find(std::string(c.type) + "Obj"), name);
      TeskPluginParameter* fromParams = param(scene.find(std::string(c.type) + "Params"), name);
      ASSERT_TRUE(fromObj && fromParams);
      ASSERT_EQ(fromObj->getCount(), fromParams->getCount());
      // A negative count marks a single value, here dynamic_geometry, which is read without an
      // index. The loop below then does not run.
      if (fromParams->getCount() < 0) expectSameValue(fromObj->getValue(), fromParams->getValue());
      for (int i = 0; i < fromParams->getCount(); i++) expectSameValue(fromObj->getValue(i), fromParams->getValue(i));
    }
  }
}

// The bytes the heap holds now.
size_t heldBytes() {
#ifdef SCENE_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  // uordblks counts blocks inside the arenas and hblkhd those mapped on their own. Large arrays
  // are usually mapped, so the first figure alone would miss them.
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// Inline lists of ints, floats and vectors are held packed, about their
// numbers' size, not as a value of some 170 bytes per element; each reads
// back as the same elements, one by one too.
TEST_F(SceneFileTest, InlineNumberListsAreHeldPacked) {
  // Gives 300000 faces, 300000 widths and 30000 vertices. Face i is i % 7, width i is 0.(i % 10),
  // and vertex j is (10 * j, 0, -1.5).
  constexpr int n = 300000;
  std::string faces, widths, vertices;
  faces.reserve(8 * n), widths.reserve(8 * n), vertices.reserve(4 * n);
  for (int i = 0; i < n; i++) {
    faces += (i ? "," : "") + std::to_string(i % 7);
    widths += (i ? ",0." : "0.") + std::to_string(i % 10);
    if (i % 10 == 0) vertices += (i ? ",[" : "[") + std::to_string(i) + ",0,-1.5]";
  }
  const std::string path = dir.write("lists.json", R"({"plugins": [
      {"type": "GeomStaticMesh", "name": "m", "params": {"faces": [)" + faces + R"(], "vertices": [)" + vertices + R"(]}},
      {"type": "GeomMayaHair", "name": "h", "params": {"widths": [)" + widths + R"(]}}]})");
  // Taken once the JSON text is built and before the scene exists, so the strings above do not
  // count as bytes the scene holds.
  const size_t before = heldBytes();
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  // At four bytes a number and three numbers a vector, the data alone is 4 * 690000 / 630000,
  // about 4.4 bytes per element. The limit of 24 leaves room for overhead, yet fails if elements
  // are kept as full values.
  const double perElement = double(heldBytes() - before) / (n + n + n / 10);
  EXPECT_LT(perElement, 24) << "bytes held per list element";

  TeskPluginParameter* f = param(scene.find("m"), "faces");
  TeskPluginParameter* v = param(scene.find("m"), "vertices");
  TeskPluginParameter* w = param(scene.find("h"), "widths");
  ASSERT_TRUE(f && v && w);
  const SharedArray<int> ints = f->getIntList();
  ASSERT_EQ(ints.size(), n);
  // 299999 is 7 * 42857, so the last face index is 0.
  EXPECT_EQ(ints[n - 1], (n - 1) % 7);
  EXPECT_EQ(f->getFloatList().size(), n);  // the ints as floats, as an unpacked list gives them
  ASSERT_EQ(v->getVectorList().size(), n / 10);
  EXPECT_EQ(v->getVectorList()[3], Vector(30, 0, -1.5f));
  const SharedArray<float> floats = w->getFloatList();
  ASSERT_EQ(floats.size(), n);
  EXPECT_FLOAT_EQ(floats[13], 0.3f);
  // One by one: the elements are made as values, of the declared kinds.
  EXPECT_EQ(w->getCount(), n);
  EXPECT_STREQ(w->getType(13), "float");
  // The width went through a float, so the double read back is that of 0.3f. It differs from 0.3
  // by more than EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(w->getDouble(13), double(0.3f));
  EXPECT_EQ(w->getIntList()[14], 0);  // 0.4 rounds to 0
  EXPECT_STREQ(f->getType(5), "int");
  EXPECT_EQ(f->getInt(5), 5);
  EXPECT_STREQ(v->getType(1), "vector");
  EXPECT_EQ(v->getVector(1), Vector(10, 0, -1.5f));
}

// A single float given a list keeps the list (a plug-in reads it index by
// index); a single number stays a single value.
// A single number takes one number; a list only where its class reads the
// list index by index (a gradient's key positions), one table in the reader.
TEST_F(SceneFileTest, ASingleNumberTakesAListOnlyWhereItsClassReadsIt) {
  std::string path = dir.write("floats.json", R"({"render": {"width": 4, "height": 4}, "plugins": [
      {"type": "TexGradRamp", "name": "ramp", "params": {"positions": [0.25, 0.5, 1], "interpolation": [1, 2, 1]}},
      {"type": "GeomStaticMesh", "name": "b", "params": {"weld_threshold": 0.75}}]})");
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  TeskPluginParameter* a = param(scene.find("ramp"), "positions");
  ASSERT_EQ(a->getCount(), 3);
  EXPECT_FLOAT_EQ(a->getFloat(1), 0.5f);
  EXPECT_EQ(param(scene.find("ramp"), "interpolation")->getInt(1), 2);
  // -1 means a single value; a list of one element would count 1.
  EXPECT_EQ(param(scene.find("b"), "weld_threshold")->getCount(), -1);

  const struct {
    const char* params;
    // The start of the message after the plug-in's name. The loader prints the refused value again
    // without spaces, so the text differs from the JSON above.
    const char* message;
  } refused[] = {
      {R"("weld_threshold": [0.25, 0.5, 2])", "parameter \"weld_threshold\": expected a number, got [0.25,0.5,2] (a list is"},
      {R"("weld_threshold": [])", "parameter \"weld_threshold\": expected a number, got [] (a list is taken only by"},
      {R"("dynamic_geometry": [1])", "parameter \"dynamic_geometry\": expected true or false, got [1]"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.params);
    Scene broken;
    path = dir.write("list.json", std::string(R"({"render": {"width": 4, "height": 4}, "plugins": [
        {"type": "GeomStaticMesh", "name": "m", "params": {)") + r.params + "}}]}");
    EXPECT_FALSE(loadScene(path, *manager, broken, error));
    EXPECT_NE(error.find(std::string("plugin \"m\", ") + r.message), std::string::npos) << error;
  }
}

TEST_F(SceneFileTest, BrokenScenesSayWhatIsWrong) {
  // The face asks for vertex 3 of two, on the third line of the file, hence the ":3:" in the
  // expected message.
  std::string badObj = dir.write("bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n");
  std::string missing = (dir.path / "missing.json").string();
  struct Case {
    const char* what;
    std::string text;  // empty: the file does not exist
    // A fragment to be found in the error, not the whole of it.
    std::string message;
  } cases[] = {
      {"missing file", "", missing + ": cannot open the scene file"},
      {"malformed JSON", "{\"plugins\": [", "malformed JSON"},
      {"unknown plug-in type", R"({"plugins": [{"type": "NoSuchPlugin", "name": "x"}]})",
       ": plugin \"x\": unknown plug-in type \"NoSuchPlugin\""},
      {"unknown parameter", R"({"plugins": [{"type": "GeomStaticMesh", "name": "m", "params": {"colour": 1}}]})",
       ": plugin \"m\", parameter \"colour\": \"GeomStaticMesh\" has no such parameter"},
      {"wrong value type", R"({"plugins": [{"type": "GeomStaticMesh", "name": "m", "params": {"faces": [0, 1, "two"]}}]})",
       ": plugin \"m\", parameter \"faces\": expected an integer, got \"two\""},
      {"wrong float in a list", R"({"plugins": [{"type": "GeomMayaHair", "name": "m", "params": {"widths": [1, 1e300]}}]})",
       ": plugin \"m\", parameter \"widths\": 1e+300 is beyond the float range"},
      {"short vector in a list", R"({"plugins": [{"type": "GeomStaticMesh", "name": "m", "params": {"vertices": [[0, 0, 0], [1, 0]]}}]})",
       ": plugin \"m\", parameter \"vertices\": expected a vector of three numbers, got [1,0]"},
      {"single value for a list", R"({"plugins": [{"type": "GeomStaticMesh", "name": "m", "params": {"faces": 3}}]})",
       ": plugin \"m\", parameter \"faces\": expected a list, got 3"},
      {"dangling reference",
       R"({"plugins": [{"type": "GeomStaticMesh", "name": "m", "params": {"reference_mesh": "@ghost"}}]})",
       ": plugin \"m\", parameter \"reference_mesh\": refers to \"@ghost\", which the scene does not define"},
      {"OBJ with bad indices", R"({"plugins": [{"type": "GeomStaticMesh", "name": "m", "obj": "bad.obj"}]})",
       ": plugin \"m\": " + badObj + ":3: vertex index out of range"},
      {"name used twice", R"({"plugins": [{"type": "GeomStaticMesh", "name": "m"}, {"type": "GeomStaticMesh", "name": "m"}]})",
       ": plugin \"m\": the name is used twice"},
      {"bad image size", R"({"render": {"width": 0}})", ": \"width\" must be a whole number from 1 to 65536"},
      {"render channels not a list", R"({"render": {"channels": 131}})",
       "\"render\", \"channels\": expected a list of at most 64 render channel ids, got 131"},
      {"negative render channel", R"({"render": {"channels": [131, -2]}})",
       "\"channels\": a render channel id cannot be negative, got -2"},
      {"render channel twice", R"({"render": {"channels": [131, 102, 131]}})",
       "\"channels\": the render channel 131 is listed twice"},
  };
  for (const Case& c : cases) {
    // Cases with text overwrite the same broken.json in turn.
    std::string path = c.text.empty() ? missing : dir.write("broken.json", c.text);
    Scene scene;
    std::string error;
    EXPECT_FALSE(loadScene(path, *manager, scene, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // rfind from position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(error.rfind(path, 0), 0u) << c.what << ": the message names the file: " << error;
    // Must hold even where a sound plug-in comes before the broken one, as in the case of the name
    // used twice.
    EXPECT_TRUE(scene.plugins.empty()) << c.what;
  }
  // The manager is shared, so this also fails if an earlier test's scene left plug-ins behind.
  EXPECT_EQ(manager->enumPlugins(nullptr), 0);  // nothing of a broken scene is kept
}

}  // namespace
