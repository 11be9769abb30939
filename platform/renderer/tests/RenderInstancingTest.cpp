// The core's node copies (an Instancer's) in a whole frame, in the test
// process, on both ray servers: copies of a mesh cost the ray server no
// triangles of their own, and render as the copies of meshes the node does
// not share (one with velocities, copied in full; one with dynamic
// geometry, each copy on demand) render.
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

// A tetrahedron copied on a 5 x 5 grid over a ground square, seen from
// above (`copies` of them). A mesh with (still) velocities moves by itself
// and one with dynamic geometry adds no triangles: their copies are not
// shared, each adds its own.
enum class Tetrahedron { plain, velocities, dynamic };

std::string copiedTetrahedra(Tetrahedron kind, int copies = 25) {
  std::ostringstream s;
  s << R"({"render": {"width": 24, "height": 24, "samples": 2, "seed": 4, "output": "unused.exr",
      "camera": {"position": [0, 6, 0.01], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}},
    "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 0.9, 0.8]}},
      {"type": "GeomStaticMesh", "name": "tetra", "params": {"vertices": [[0, 0.6, 0], [-0.3, 0, -0.3], [0.3, 0, -0.3], [0, 0, 0.35]],
        "faces": [0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3])";
  if (kind == Tetrahedron::velocities) s << R"(, "velocities": [[0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0]])";
  if (kind == Tetrahedron::dynamic) s << R"(, "dynamic_geometry": true)";
  s << R"(}},
      {"type": "GeomStaticMesh", "name": "groundMesh", "params": {"vertices": [[-4, 0, -4], [4, 0, -4], [4, 0, 4], [-4, 0, 4]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh"}},
      {"type": "Node", "name": "proto", "params": {"geometry": "@tetra", "visible": false}},
      {"type": "Instancer", "name": "field", "params": {"instances": [0.0)";
  for (int k = 0; k < copies; k++) {
    const double a = 0.7 * k, c = std::cos(a), n = std::sin(a);
    s << ", [" << k + 1 << R"(, {"matrix": [[)" << c << ", 0, " << -n << "], [0, 1, 0], [" << n << ", 0, " << c
      << R"(]], "offset": [)" << (k % 5 - 2) * 1.2 << ", 0, " << (k / 5 - 2) * 1.2
      << R"(]}, {"matrix": [[0, 0, 0], [0, 0, 0], [0, 0, 0]], "offset": [0, 0, 0]}, "@proto"])";
  }
  s << "]}}]}";
  return s.str();
}

TEST(RenderInstancing, CopiesCostNoTrianglesAndRenderAsFullCopies) {
  DefaultPluginManager* plugins = openScenePlugins(TESK_PLUGIN_DIR);
  TempFolder dir;
  for (const RayServerKind server : {RayServerKind::embree, RayServerKind::defaultServer}) {
    SCOPED_TRACE(server == RayServerKind::embree ? "embree" : "default");
    // Shared copies, full copies, none, and on-demand copies.
    RenderResult results[4];
    const Tetrahedron kinds[4] = {Tetrahedron::plain, Tetrahedron::velocities, Tetrahedron::plain, Tetrahedron::dynamic};
    for (int run = 0; run < 4; run++) {
      Scene scene;
      std::string error;
      const std::string path = dir.write("copies.json", copiedTetrahedra(kinds[run], run == 2 ? 0 : 25));
      ASSERT_TRUE(loadScene(path, *plugins, scene, error)) << error;
      RenderOptions options;
      options.quiet = true;
      options.rayServer = server;
      options.giDepth = 1;
      options.threads = 2;
      ASSERT_TRUE(renderScene(scene, options, results[run], error)) << error;
      ASSERT_EQ(results[run].image.width, 24);
    }
    // The ground's two triangles; the full copies add four each.
    EXPECT_EQ(results[0].staticTriangles, 2);
    EXPECT_EQ(results[1].staticTriangles, 2 + 25 * 4);
    EXPECT_EQ(results[3].staticTriangles, 2);
    EXPECT_EQ(results[0].movingTriangles + results[1].movingTriangles, 0);
    auto apart = [](const Image& a, const Image& b, float by) {
      int n = 0;
      for (size_t i = 0; i < a.rgba.size(); i++) n += std::fabs(a.rgba[i] - b.rgba[i]) > by;
      return n;
    };
    // One picture, but for rounding (the last bits everywhere on the copies,
    // more where a ray grazes an edge); the copies are in it.
    EXPECT_LE(apart(results[0].image, results[1].image, 0.02f), 24 * 24 * 4 / 50);
    EXPECT_LE(apart(results[0].image, results[3].image, 0.02f), 24 * 24 * 4 / 50);
    EXPECT_GT(apart(results[0].image, results[2].image, 0.05f), 24 * 24 * 4 / 10);
  }
  closeScenePlugins(plugins);
}

}  // namespace
