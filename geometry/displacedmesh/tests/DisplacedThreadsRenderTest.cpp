// Displaced meshes through tesk-render where threads and the memory limit
// meet: a closed displaced sphere seen from its centre lets no ray out; the
// picture of a displaced ball and tile (textures with per-thread caches,
// shading normals bent by the texture's slope) is the same bit for bit on 1
// and 8 threads, standing still and moving, and under a memory limit of
// 1 MB, which collapses displaced triangles all the time, and one of 500 MB.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

const std::string sphereObj = std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj";

std::string displacedPlugins(const char* edge = "0.05") {
  return R"(
    {"type": "GeomStaticMesh", "name": "ballMesh", "obj": ")" + sphereObj + R"("},
    {"type": "UVWGenObjectBBox", "name": "ballBox", "params": {}},
    {"type": "TexGradient", "name": "bands", "params": {"uvwgen": "@ballBox",
      "color1": [0, 0, 0, 1], "color2": [1, 1, 1, 1], "color3": [0, 0, 0, 1]}},
    {"type": "GeomDisplacedMesh", "name": "ball", "params": {"mesh": "@ballMesh", "displacement_tex_color": "@bands",
      "displacement_amount": 0.3, "use_globals": false, "view_dep": 0, "edge_length": )" + std::string(edge) +
         R"(, "max_subdivs": 64}})";
}

// The ball and a tile displaced by a cone over a ground, lit by the sky;
// moving: the ball slides over the shutter on three motion samples.
std::string scene(const std::string& output, const std::string& settings, bool moving = false) {
  const std::string m = R"("matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])";
  const std::string ballPlace = moving ? R"({"keys": [[0, {)" + m + R"(, "offset": [0, 0, 0]}], [1, {)" + m +
                                             R"(, "offset": [0.5, 0.2, 0]}]]})"
                                       : "{" + m + R"(, "offset": [0, 0, 0]})";
  const std::string blur =
      moving ? R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3}},)" : "";
  return R"({"render": {"width": 32, "height": 24, "samples": 1, "seed": 3, "output": ")" + output + R"(",
    "camera": {"position": [0, 1.5, 6], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [)" + blur + settings + R"(
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    {"type": "BRDFTeskMtl", "name": "grey", "params": {"diffuse": [0.6, 0.6, 0.6]}},)" +
         displacedPlugins() + R"(,
    {"type": "Node", "name": "b", "params": {"geometry": "@ball", "material": "@grey", "transform": )" + ballPlace +
         R"(}},
    {"type": "GeomStaticMesh", "name": "tileMesh", "params": {"vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0],
      [-1, 1, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "UVWGenObjectBBox", "name": "tileBox", "params": {}},
    {"type": "TexGradient", "name": "mound", "params": {"uvwgen": "@tileBox", "type": 1,
      "color1": [1, 1, 1, 1], "color2": [0.5, 0.5, 0.5, 1], "color3": [0, 0, 0, 1]}},
    {"type": "GeomDisplacedMesh", "name": "tile", "params": {"mesh": "@tileMesh", "displacement_tex_color": "@mound",
      "displacement_amount": 0.6, "use_globals": false, "view_dep": 0, "edge_length": 0.1, "max_subdivs": 64}},
    {"type": "Node", "name": "t", "params": {"geometry": "@tile", "material": "@grey",
      "transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [-1.8, -1, 0]}}},
    {"type": "GeomStaticMesh", "name": "ground", "params": {"vertices": [[-6, -1, -6], [6, -1, -6], [6, -1, 6],
      [-6, -1, 6]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "g", "params": {"geometry": "@ground", "material": "@grey"}}]})";
}

std::string pluginFolders() {
  return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
}

// From the centre of the displaced ball (its displacement keeps it closed
// and around the camera) every one of 320 x 320 camera rays hits it.
TEST(DisplacedMeshThreads, AClosedDisplacedSphereLetsNoInsideRayThrough) {
  TempFolder dir;
  const std::string path = dir.write("inside.json", R"({"render": {"width": 320, "height": 320, "samples": 1,
    "seed": 1, "output": ")" + dir.file("inside.exr") + R"(",
    "camera": {"position": [0, 0, 0], "target": [1, 0.3, 0.2], "up": [0, 1, 0], "fov": 60}},
    "plugins": [)" + displacedPlugins("0.15") + R"(,
    {"type": "Node", "name": "b", "params": {"geometry": "@ball"}}]})");
  const RunResult r = runRender(pluginFolders() + "-q -threads 3 -depth " + dir.file("depth.exr") + " " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image depth = readImage(dir.file("depth.exr"));
  ASSERT_EQ(depth.width, 320);
  int through = 0;
  for (int y = 0; y < depth.height; y++)
    for (int x = 0; x < depth.width; x++) through += !(depth.pixel(x, y)[3] > 0);
  // Fewer than 1 in 10^5 of the 102400 rays.
  EXPECT_LE(through, 1);
}

TEST(DisplacedMeshThreads, EightThreadsRenderTheOneThreadPicture) {
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moving" : "standing still");
    TempFolder dir;
    const std::string path = dir.write("s.json", scene(dir.file("one.exr"), "", moving));
    Image one, eight;
    ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
    EXPECT_EQ(differingValues(one, eight), 0);
  }
}

TEST(DisplacedMeshThreads, AOneMegabyteLimitRendersTheUnlimitedPicture) {
  TempFolder dir;
  Image images[2];
  long long expanded[2] = {0, 0};
  const int limits[2] = {1, 500};
  for (int k = 0; k < 2; k++) {
    const std::string out = dir.file("limit" + std::to_string(k) + ".exr");
    const std::string path =
        dir.write("limit" + std::to_string(k) + ".json",
                  scene(out, R"({"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": )" +
                                 std::to_string(limits[k]) + "}},"));
    const RunResult r = runRender(pluginFolders() + "-threads 4 " + path);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    images[k] = readImage(out);
    const size_t at = r.errors.find("On-demand geometry: ");
    ASSERT_NE(at, std::string::npos) << r.errors;
    long long expansions = 0, collapses = 0;
    ASSERT_EQ(std::sscanf(r.errors.c_str() + at, "On-demand geometry: %lld expansions, %lld collapses", &expansions,
                          &collapses),
              2);
    expanded[k] = expansions;
  }
  ASSERT_GT(images[0].width, 0);
  EXPECT_EQ(differingValues(images[0], images[1]), 0);
  // The tight limit collapsed triangles that rays then expanded again.
  EXPECT_GT(expanded[0], expanded[1]);
}

}  // namespace
