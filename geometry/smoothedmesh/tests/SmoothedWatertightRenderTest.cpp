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

#include <string>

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

// A camera at `centre` looking along one axis (target = centre + axis).
std::string scene(const std::string& cage, const std::string& params, const float centre[3], const float axis[3],
                  const char* up) {
  auto list = [](const float* p) {
    return "[" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + "]";
  };
  const float target[3] = {centre[0] + axis[0], centre[1] + axis[1], centre[2] + axis[2]};
  return R"({"render": {"width": )" + std::to_string(side) + R"(, "height": )" + std::to_string(side) +
         R"(, "samples": 1, "seed": 1, "output": "unused.exr",
    "camera": {"position": )" + list(centre) + R"(, "target": )" + list(target) + R"(, "up": )" + up + R"(, "fov": 90}},
  "plugins": [)" + cage + R"(, {"type": "GeomStaticSmoothedMesh", "name": "smooth", "params": {"mesh": "@cage", )" +
         params + R"(}}, {"type": "Node", "name": "n", "params": {"geometry": "@smooth"}}]})";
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
      // One case of the real mesh (each of its renders reads the OBJ): shifted, so
      // the displacement pass runs too.
      {"spot shifted out at level 1", spot, std::string(spotUniform) + R"(, "displacement_shift": 0.01)", inSpot},
  };
  const struct {
    float axis[3];
    const char* up;
  } views[6] = {{{1, 0, 0}, "[0, 1, 0]"},  {{-1, 0, 0}, "[0, 1, 0]"}, {{0, 1, 0}, "[0, 0, 1]"},
                {{0, -1, 0}, "[0, 0, 1]"}, {{0, 0, 1}, "[0, 1, 0]"},  {{0, 0, -1}, "[0, 1, 0]"}};
  // The three libraries the scenes use: each of the 42 renders starts in
  // half the time it takes with every plug-in of the build.
  const PluginLinkFolder plugins({std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticMesh.so",
                                  std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticSmoothedMesh.so",
                                  std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_TestAnalyticTextures.so"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (&c.cage == &spot) TESK_REQUIRE_TEST_DATA();
    TempFolder dir;
    int missed = 0, rays = 0;
    for (const auto& v : views) {
      const std::string path = dir.write("s.json", scene(c.cage, c.params, c.centre, v.axis, v.up));
      const RunResult r = runRender("-plugindir \"" + plugins.path() + "\" -q -threads 2 -o " + dir.file("s.exr") +
                                    " -depth " + dir.file("d.exr") + " " + path);
      ASSERT_EQ(r.exitCode, 0) << r.errors;
      ASSERT_EQ(r.errors, "");
      const Image depth = readImage(dir.file("d.exr"));
      ASSERT_EQ(depth.width, side);
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++, rays++)
          if (!(depth.pixel(x, y)[3] > 0)) missed++;
    }
    EXPECT_EQ(missed, 0) << missed << " of " << rays << " rays passed";
  }
}

}  // namespace
