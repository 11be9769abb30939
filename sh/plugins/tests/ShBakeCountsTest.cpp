// The bake in process, through the engine's counting hooks: the render loop
// of the stand-in core over a loaded scene, then the exporter's engine read
// from the scene's settings object. A point shared by faces is evaluated
// once per pass; a hit-record budget of 0 makes no records.
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/TempFolder.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskPluginParameter.h"
#include "sh/ShFile.h"
#include "sh/plugins/SphericalHarmonicsExporterSettings.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace TUtils;

namespace {

// A 2 x 2 floor of two faces sharing two of its four vertices, and a ceiling like it above.
std::string countScene(const std::string& base, const std::string& bake) {
  auto quad = [](const char* name, const char* y, const char* n) {
    return std::string(R"(,
    {"type": "GeomStaticMesh", "name": ")") + name + R"(Mesh", "params": {"vertices": [[-1, )" + y + ", 1], [1, " + y +
           ", 1], [1, " + y + ", -1], [-1, " + y + R"(, -1]], "faces": [0, 1, 2, 0, 2, 3], "normals": [)" + n +
           R"(], "faceNormals": [0, 0, 0, 0, 0, 0]}},
    {"type": "Node", "name": ")" + name + R"(", "params": {"geometry": "@)" + name + R"(Mesh", "material": "@white"}})";
  };
  return R"({"render": {"width": 4, "height": 4, "samples": 1, "output": "unused.exr",
    "camera": {"position": [0, 5, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
    {"type": "SphericalHarmonicsExporter", "name": "bake", "params": {"file_name": ")" + base + R"(", )" + bake + "}}" +
         quad("floor", "0", "[0, 1, 0]") + quad("ceiling", "0.5", "[0, -1, 0]") + "]}";
}

class ShBakeCounts : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    manager = openScenePlugins(TESK_PLUGIN_DIR);
    loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    closeScenePlugins(manager);
    manager = nullptr;
  }
  // Loads and renders the scene file on four threads.
  static void render(const std::string& path, Scene& scene, RenderResult& result) {
    std::string error;
    ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
    RenderOptions options;
    options.quiet = true;
    options.threads = 4;
    // The ray-server library's own trees: Embree's threads are not instrumented for the race checks.
    options.rayServer = RayServerKind::defaultServer;
    ASSERT_TRUE(renderScene(scene, options, result, error)) << error;
  }
  // Renders the scene; the engine's figures.
  void bake(const std::string& params, long long& points, int& recorded) {
    const std::string path = dir.file("counts.json");
    std::ofstream(path) << countScene(dir.file("counts"), params);
    Scene scene;
    RenderResult result;
    render(path, scene, result);
    EXPECT_FALSE(result.imageMade);
    auto* settings = static_cast<SphericalHarmonicsExporterSettings*>(scene.find("bake"));
    points = settings->getEngine().getPointsEvaluated();
    recorded = settings->getEngine().getObjectsWithRecords();
  }
  TempFolder dir;
  static DefaultPluginManager* manager;
};

DefaultPluginManager* ShBakeCounts::manager = nullptr;

TEST_F(ShBakeCounts, EachPointOncePerPassAndRecordsWithinTheBudget) {
  struct Case {
    const char* label;
    std::string params;
    long long points;  // 4 points an object and pass
    int recorded;
  };
  const Case cases[] = {
      {"occlusion", R"("mode": 1, "subdivs": 4)", 8, 0},
      {"two bounces", R"("mode": 3, "subdivs": 4, "bounces": 2)", 24, 0},
      {"records", R"("mode": 3, "subdivs": 4, "bounces": 1, "hit_recording": true, "max_mem_usage": 10)", 16, 2},
      {"no budget", R"("mode": 3, "subdivs": 4, "bounces": 1, "hit_recording": true, "max_mem_usage": 0)", 16, 0},
      {"records off", R"("mode": 3, "subdivs": 4, "bounces": 1, "max_mem_usage": 10)", 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    long long points = -1;
    int recorded = -1;
    bake(c.params, points, recorded);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(recorded, c.recorded);
  }
}

// The relight switches the scene's directional lights and suns off before
// any frame: their `enabled` reads 0 at the frame, whatever the scene said.
TEST_F(ShBakeCounts, RelightSwitchesTheDirectionalLightsOff) {
  ShFile file;
  file.header = makeShFileHeader(shAllObjectsOcclusion, false, false, 2, 4, 0);
  file.header.numObjects = 1;
  float coefficients[16] = {};
  file.addObject(1, 4, coefficients);
  std::string failure;
  ASSERT_EQ(file.write(dir.file("lit.trsh").c_str(), failure), 0) << failure;
  const std::string path = dir.file("relight.json");
  std::ofstream(path) << R"({"render": {"width": 4, "height": 4, "samples": 1, "output": ")" << dir.file("relit.exr") << R"(",
    "camera": {"position": [0, 5, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
    {"type": "GeomStaticMesh", "name": "floorMesh", "params": {"vertices": [[-1, 0, 1], [1, 0, 1], [1, 0, -1], [-1, 0, -1]],
      "faces": [0, 1, 2, 0, 2, 3], "normals": [[0, 1, 0]], "faceNormals": [0, 0, 0, 0, 0, 0]}},
    {"type": "Node", "name": "floor", "params": {"geometry": "@floorMesh", "material": "@white", "user_attributes": "nodeID=1"}},
    {"type": "MayaLightDirect", "name": "direct", "params": {"enabled": true}},
    {"type": "SunLight", "name": "sun", "params": {"enabled": true}},
    {"type": "SphericalHarmonicsRenderer", "name": "relight", "params": {"file_name": ")" << dir.file("lit.trsh") << R"("}}
  ]})";
  Scene scene;
  RenderResult result;
  render(path, scene, result);
  EXPECT_TRUE(result.imageMade);
  for (const char* light : {"direct", "sun"}) {
    SCOPED_TRACE(light);
    auto* tesk = static_cast<TeskPluginInterface*>(scene.find(light)->getInterface(EXT_TESK_PLUGIN));
    TeskPluginParameter* enabled = tesk->getParameter("enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->getBool(0, 0.0), 0);
    EXPECT_EQ(enabled->getBool(0, 1.0), 0);
  }
}

}  // namespace
