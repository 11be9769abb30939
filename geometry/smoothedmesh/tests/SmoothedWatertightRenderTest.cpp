// Smoothed closed cages are watertight: from a camera inside, tesk-render's
// depth pass finds a hit through every pixel of the six views of a cube map,
// at uniform levels, shifted out or in, displaced by a texture that is
// continuous on the surface, and at view-dependent mixed levels; the
// icosahedron, the quad cube and the shared data's spot.obj. (A texture read
// through a uv atlas jumps at the atlas seams, and so does the surface.)
#include "platform/testing/PluginLinkFolder.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

constexpr int side = 40;

const std::string icosahedron =
    R"({"type": "GeomStaticMesh", "name": "cage", "params": {"vertices": [[-1, 1.618034, 0], [1, 1.618034, 0],
      [-1, -1.618034, 0], [1, -1.618034, 0], [0, -1, 1.618034], [0, 1, 1.618034], [0, -1, -1.618034], [0, 1, -1.618034],
      [1.618034, 0, -1], [1.618034, 0, 1], [-1.618034, 0, -1], [-1.618034, 0, 1]],
      "faces": [0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1]}})";
// The cube centred on the origin, each side a quad (its diagonal hidden).
const std::string quadCube =
    R"({"type": "GeomStaticMesh", "name": "cage", "params": {"vertices": [[-1, -1, -1], [1, -1, -1], [-1, 1, -1],
      [1, 1, -1], [-1, -1, 1], [1, -1, 1], [-1, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6,
      0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5],
      "edge_visibility": [869219571, 51]}})";

// The quad cube with a map channel equal to its positions, and a texture of
// them that is continuous around the cube.
const std::string quadCubeMapped =
    R"({"type": "GeomStaticMesh", "name": "cage", "params": {"vertices": [[-1, -1, -1], [1, -1, -1], [-1, 1, -1],
      [1, 1, -1], [-1, -1, 1], [1, -1, 1], [-1, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6,
      0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5], "edge_visibility": [869219571, 51],
      "map_channels": [[1, [[-1, -1, -1], [1, -1, -1], [-1, 1, -1], [1, 1, -1], [-1, -1, 1], [1, -1, 1], [-1, 1, 1],
      [1, 1, 1]], [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7,
      1, 7, 5]]]}}, {"type": "TestUVWShapeTexture", "name": "sine", "params": {"shape": 2, "scale": 0.05}})";

// The cow of the shared data (closed, 5856 triangles); (0.01, 0.32, 0.03) lies inside.
const std::string spot =
    R"({"type": "GeomStaticMesh", "name": "cage", "obj": ")" + std::string(TESK_DATA_DIR) + R"(/meshes/spot.obj"})";

// The six views of a cube map from `centre`, one frame each: the view's
// transform is keyed at the frame times 0..5 (each frame is rendered at its
// number), so one tesk-render run compiles and traces all six. The core's
// grey diffuse would send diffuse rays round the inside of the closed cage
// (most of the render), so the cage is black: only the depth pass counts.
struct CubeView {
  float axis[3], up[3];
};
constexpr CubeView cubeViews[] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                                  {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
constexpr int viewCount = int(std::size(cubeViews));

std::string scene(const std::string& cage, const std::string& params, const float centre[3]) {
  auto list = [](float x, float y, float z) {
    return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "]";
  };
  // Camera to world: the columns right, up and backward (the view looks down -z).
  std::string keys;
  for (int i = 0; i < viewCount; i++) {
    const float* a = cubeViews[i].axis;
    const float* u = cubeViews[i].up;
    const float back[3] = {-a[0], -a[1], -a[2]};
    const float right[3] = {u[1] * back[2] - u[2] * back[1], u[2] * back[0] - u[0] * back[2],
                            u[0] * back[1] - u[1] * back[0]};
    keys += std::string(i ? ", " : "") + "[" + std::to_string(i) + R"(, {"matrix": [)" +
            list(right[0], right[1], right[2]) + ", " + list(u[0], u[1], u[2]) + ", " +
            list(back[0], back[1], back[2]) + R"(], "offset": )" + list(centre[0], centre[1], centre[2]) + "}]";
  }
  return R"({"render": {"width": )" + std::to_string(side) + R"(, "height": )" + std::to_string(side) +
         R"(, "samples": 1, "seed": 1, "output": "unused.exr"},
  "plugins": [{"type": "RenderView", "name": "view", "params": {"fov": 1.5707963267948966, "transform": {"keys": [)" +
         keys + R"(]}}}, )" + cage + R"(, {"type": "GeomStaticSmoothedMesh", "name": "smooth", "params": {"mesh": "@cage", )" +
         params + R"(}}, {"type": "BRDFDiffuse", "name": "black", "params": {"color": [0, 0, 0]}},
  {"type": "Node", "name": "n", "params": {"geometry": "@smooth", "material": "@black"}}]})";
}

TEST(SmoothedMeshRender, ClosedCagesAreWatertightFromInside) {
  const char* uniform = R"("use_globals": false, "view_dep": 0, "edge_length": 0.001, "max_subdivs": 8)";
  const char* spotUniform = R"("use_globals": false, "view_dep": 0, "edge_length": 0.001, "max_subdivs": 2)";
  const float origin[3] = {0.01f, 0.02f, 0.03f}, inSpot[3] = {0.01f, 0.32f, 0.03f};
  struct Case {
    const char* label;
    const std::string& cage;
    std::string params;
    const float* centre;
  } cases[] = {
      {"icosahedron at level 3", icosahedron, uniform, origin},
      {"quad cube at level 3", quadCube, uniform, origin},
      {"icosahedron shifted out", icosahedron, std::string(uniform) + R"(, "displacement_shift": 0.2)", origin},
      {"quad cube shifted in", quadCube, std::string(uniform) + R"(, "displacement_shift": -0.1)", origin},
      {"quad cube displaced by a sine of its positions", quadCubeMapped,
       std::string(uniform) + R"(, "displacement_tex_float": "@sine", "displacement_amount": 1)", origin},
      {"icosahedron at view-dependent levels", icosahedron,
       R"("use_globals": false, "view_dep": 1, "edge_length": 3, "max_subdivs": 64)", origin},
      // One case of the real mesh (its render reads the OBJ once): shifted, so
      // the displacement pass runs too.
      {"spot shifted out at level 1", spot, std::string(spotUniform) + R"(, "displacement_shift": 0.01)", inSpot},
  };
  // The libraries the scenes use: a start with them alone takes half the
  // time of one with every plug-in of the build.
  const PluginLinkFolder plugins({std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticMesh.so",
                                  std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticSmoothedMesh.so",
                                  std::string(TESK_PLUGIN_DIR) + "/tesk_RenderView.so",
                                  std::string(TESK_PLUGIN_DIR) + "/tesk_BRDFDiffuse.so",
                                  std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_TestAnalyticTextures.so"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (&c.cage == &spot) TESK_REQUIRE_TEST_DATA();
    TempFolder dir;
    int missed = 0, rays = 0, sameAsBefore = 0;
    std::vector<float> before;
    const std::string path = dir.write("s.json", scene(c.cage, c.params, c.centre));
    const RunResult r = runRender("-plugindir \"" + plugins.path() + "\" -q -threads 2 -frames 0-" +
                                  std::to_string(viewCount - 1) + " -o " + dir.file("s.exr") + " -depth " +
                                  dir.file("d.exr") + " " + path);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ASSERT_EQ(r.errors, "");
    for (int view = 0; view < viewCount; view++) {
      SCOPED_TRACE(testing::Message() << "view " << view);
      char name[16];
      std::snprintf(name, sizeof name, "d%04d.exr", view);
      const Image depth = readImage(dir.file(name));
      ASSERT_EQ(depth.width, side);
      ASSERT_EQ(depth.height, side);
      std::vector<float> distances;
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++, rays++) {
          if (!(depth.pixel(x, y)[3] > 0)) missed++;
          distances.push_back(depth.pixel(x, y)[0]);
        }
      // Each frame looks its own way (the centre is off every symmetry of the cages).
      if (distances == before) sameAsBefore++;
      before = std::move(distances);
    }
    EXPECT_EQ(missed, 0) << missed << " of " << rays << " rays passed";
    EXPECT_EQ(sameAsBefore, 0) << "frames that repeat the view before them";
  }
}

}  // namespace
