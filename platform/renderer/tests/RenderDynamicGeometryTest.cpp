// Meshes with dynamic_geometry on in a whole frame through renderScene, with
// either ray server: under a byte budget so small that the frame's manager
// collapses expansions all the time, the image is that of an unlimited
// budget (one seed, the same samples; a collapsed mesh expands again into
// the same triangles).
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

DefaultPluginManager* plugins = nullptr;

class RenderDynamicGeometryTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    plugins = openScenePlugins(TESK_PLUGIN_DIR);
  }
  static void TearDownTestSuite() {
    closeScenePlugins(plugins);
    plugins = nullptr;
  }
};

// An octahedron, a cube (three nodes between them) and the ground, every
// mesh on demand; few faces, so that expanding again is quick.
std::string writeDynamicScene(const TempFolder& dir) {
  auto node = [](const char* name, const char* mesh, const char* offset) {
    return std::string(R"({"type": "Node", "name": ")") + name + R"(", "params": {"geometry": "@)" + mesh +
           R"(", "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": )" + offset + "}}}";
  };
  return dir.write("dynamic.json", R"({"render": {"width": 16, "height": 12, "samples": 2, "seed": 9,
      "output": "unused.exr",
      "camera": {"position": [0, 2.5, 7], "target": [0, 0.8, 0], "up": [0, 1, 0], "fov": 50}},
    "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 0.9, 0.8]}},
      {"type": "GeomStaticMesh", "name": "octahedron", "params": {"dynamic_geometry": true,
        "vertices": [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]],
        "faces": [0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5]}},
      {"type": "GeomStaticMesh", "name": "cube", "params": {"dynamic_geometry": true,
        "vertices": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1], [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]],
        "faces": [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5]}},
      {"type": "GeomStaticMesh", "name": "groundMesh", "params": {"dynamic_geometry": true,
        "vertices": [[-9, 0, -9], [9, 0, -9], [9, 0, 9], [-9, 0, 9]], "faces": [0, 2, 1, 0, 3, 2]}},
      )" + node("left", "octahedron", "[-2.4, 1, 0]") + ",\n" + node("middle", "cube", "[0, 1, -0.5]") + ",\n" +
                                        node("right", "octahedron", "[2.4, 1, 0]") + ",\n" +
                                        node("ground", "groundMesh", "[0, 0, 0]") + "]}");
}

TEST_F(RenderDynamicGeometryTest, ABudgetThatForcesCollapsesLeavesTheImageAlone) {
  TempFolder dir;
  const std::string path = writeDynamicScene(dir);
  struct Kind {
    const char* name;
    RayServerKind server;
  } kinds[] = {{"embree", RayServerKind::embree}, {"default", RayServerKind::defaultServer}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    RenderResult results[2];
    for (int budgeted = 0; budgeted < 2; budgeted++) {
      Scene scene;
      std::string error;
      ASSERT_TRUE(loadScene(path, *plugins, scene, error)) << error;
      RenderOptions options;
      options.quiet = true;
      options.threads = 2;
      options.rayServer = k.server;
      // One bounce: each expansion costs a tree build, and under the
      // budget every change of mesh along the render expands again.
      options.giDepth = 1;
      // Unlimited: the raycaster settings' default budget, far above what
      // three small meshes take; else one byte, which only the newest
      // expansion may exceed.
      options.dynamicMemoryBytes = budgeted ? 1 : -1;
      ASSERT_TRUE(renderScene(scene, options, results[budgeted], error)) << error;
    }
    const RenderResult &unlimited = results[0], &tight = results[1];
    std::printf("%s: %lld expansions unlimited (%.2f s); %lld expansions, %lld collapses in one byte (%.2f s)\n", k.name,
                (long long)unlimited.dynamicExpansions, unlimited.seconds, (long long)tight.dynamicExpansions,
                (long long)tight.dynamicCollapses, tight.seconds);
    EXPECT_GE(unlimited.dynamicExpansions, 3);
    EXPECT_EQ(unlimited.dynamicCollapses, 0);
    EXPECT_GT(tight.dynamicCollapses, 0);
    EXPECT_GT(tight.dynamicExpansions, unlimited.dynamicExpansions);
    ASSERT_EQ(tight.image.width, 16);
    EXPECT_EQ(differingValues(unlimited.image, tight.image), 0);
    // The meshes are in the picture, not only the sky.
    int covered = 0;
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 16; x++) covered += unlimited.image.pixel(x, y)[0] < 0.95f;
    EXPECT_GT(covered, 16 * 12 / 4);
  }
}

}  // namespace
