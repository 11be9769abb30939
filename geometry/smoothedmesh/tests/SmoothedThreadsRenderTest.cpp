// Smoothed meshes rendered on 8 threads are the 1-thread picture bit for bit,
// standing still and moving under motion blur:
// faces expand on whichever thread reaches them first, and a textured
// displacement reads the smoothed uvw of a map channel whose grids the faces
// build on first use. Tessellated at set-up
// into the ray server (static_subdiv) it renders the on-demand picture, with
// the same depth pass and nothing left to expand. Under
// a memory limit that collapses faces all the time the picture stays.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

// The icosahedron smoothed at view-dependent levels, and a cube with a map
// channel equal to its positions displaced by a sine of them, over a ground.
// Moving: both nodes move over the shutter in three motion samples.
std::string scene(const std::string& output, int width, bool staticSubdiv = false, bool moving = false) {
  auto transform = [&](const std::string& offset, const std::string& end) {
    const std::string m = R"("matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])";
    if (!moving) return R"({)" + m + R"(, "offset": )" + offset + "}";
    return R"({"keys": [[0, {)" + m + R"(, "offset": )" + offset + R"(}], [1, {)" + m + R"(, "offset": )" + end +
           "}]]}";
  };
  const std::string blur =
      moving ? R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3}},)" : "";
  return R"({"render": {"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(width * 3 / 4) +
         R"(, "samples": 2, "seed": 3, "output": ")" + output + R"(",
    "camera": {"position": [0, 1.5, 7], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [)" + blur + R"(
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    {"type": "BRDFTeskMtl", "name": "grey", "params": {"diffuse": [0.6, 0.6, 0.6]}},
    {"type": "GeomStaticMesh", "name": "cage", "params": {"vertices": [[-1, 1.618034, 0], [1, 1.618034, 0],
      [-1, -1.618034, 0], [1, -1.618034, 0], [0, -1, 1.618034], [0, 1, 1.618034], [0, -1, -1.618034], [0, 1, -1.618034],
      [1.618034, 0, -1], [1.618034, 0, 1], [-1.618034, 0, -1], [-1.618034, 0, 1]],
      "faces": [0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1]}},
    {"type": "GeomStaticSmoothedMesh", "name": "smooth", "params": {"mesh": "@cage", "use_globals": false,
      "edge_length": 6, "max_subdivs": 16, "static_subdiv": )" + std::string(staticSubdiv ? "true" : "false") + R"(}},
    {"type": "Node", "name": "n", "params": {"geometry": "@smooth", "material": "@grey",
      "transform": )" + transform("[0, 0, 0]", "[0.6, 0.3, 0]") + R"(}},
    {"type": "GeomStaticMesh", "name": "box", "params": {"vertices": [[-1, -1, -1], [1, -1, -1], [-1, 1, -1],
      [1, 1, -1], [-1, -1, 1], [1, -1, 1], [-1, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6,
      0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5], "edge_visibility": [869219571, 51],
      "map_channels": [[1, [[-1, -1, -1], [1, -1, -1], [-1, 1, -1], [1, 1, -1], [-1, -1, 1], [1, -1, 1], [-1, 1, 1],
      [1, 1, 1]], [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7,
      1, 7, 5]]]}},
    {"type": "TestUVWShapeTexture", "name": "sine", "params": {"shape": 2, "scale": 0.1}},
    {"type": "GeomStaticSmoothedMesh", "name": "smoothBox", "params": {"mesh": "@box", "use_globals": false,
      "edge_length": 4, "max_subdivs": 32, "displacement_tex_float": "@sine", "displacement_amount": 1,
      "static_subdiv": )" + std::string(staticSubdiv ? "true" : "false") + R"(}},
    {"type": "Node", "name": "b", "params": {"geometry": "@smoothBox", "material": "@grey",
      "transform": )" + transform("[2.6, -0.5, -1]", "[2.2, -0.5, -0.6]") + R"(}},
    {"type": "GeomStaticMesh", "name": "ground", "params": {"vertices": [[-6, -2, -6], [6, -2, -6], [6, -2, 6],
      [-6, -2, 6]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "g", "params": {"geometry": "@ground", "material": "@grey"}}]})";
}

TEST(SmoothedMeshThreads, EightThreadsRenderTheOneThreadPicture) {
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moving" : "standing still");
    TempFolder dir;
    const std::string path = dir.write("s.json", scene(dir.file("one.exr"), 40, false, moving));
    Image one, eight;
    ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
    EXPECT_EQ(differingValues(one, eight), 0);
  }
}

TEST(SmoothedMeshThreads, StaticSubdivRendersTheOnDemandPicture) {
  TempFolder dir;
  Image images[2], depths[2];
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k == 1 ? "static_subdiv" : "on demand");
    const std::string out = dir.file("s" + std::to_string(k) + ".exr");
    const std::string depth = dir.file("d" + std::to_string(k) + ".exr");
    const RunResult r = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR +
                                  "\" -rayserver default -threads 2 -depth " + depth + " " + dir.write("s.json", scene(out, 40, k == 1)));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // Tessellated at set-up, nothing is left on demand.
    EXPECT_EQ(r.errors.find("On-demand geometry: 0 expansions") != std::string::npos, k == 1) << r.errors;
    images[k] = readImage(out);
    depths[k] = readImage(depth);
  }
  // The same triangles through the same intersection (the default ray
  // server's for both; the core's own would test the static ones in Embree):
  // the same first hits.
  EXPECT_EQ(differingValues(depths[0], depths[1]), 0);
  ASSERT_EQ(images[0].rgba.size(), images[1].rgba.size());
  double sum = 0, largest = 0;
  for (size_t i = 0; i < images[0].rgba.size(); i++) {
    const double d = std::fabs(double(images[0].rgba[i]) - double(images[1].rgba[i]));
    sum += d;
    largest = std::max(largest, d);
  }
  // Shading through two different trees: only the last bits of secondary
  // hits may differ.
  EXPECT_LT(sum / double(images[0].rgba.size()), 1e-4);
  EXPECT_LT(largest, 1e-2);
}

// The smoothed icosahedron finely tessellated (about 20 000 triangles) under
// a dynMemLimit of `megabytes`.
std::string budgetScene(const std::string& output, int megabytes) {
  return R"({"render": {"width": 32, "height": 24, "samples": 1, "seed": 3, "output": ")" + output + R"(",
    "camera": {"position": [0, 1.5, 7], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    {"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": )" + std::to_string(megabytes) + R"(}},
    {"type": "GeomStaticMesh", "name": "cage", "params": {"vertices": [[-1, 1.618034, 0], [1, 1.618034, 0],
      [-1, -1.618034, 0], [1, -1.618034, 0], [0, -1, 1.618034], [0, 1, 1.618034], [0, -1, -1.618034], [0, 1, -1.618034],
      [1.618034, 0, -1], [1.618034, 0, 1], [-1.618034, 0, -1], [-1.618034, 0, 1]],
      "faces": [0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1]}},
    {"type": "GeomStaticSmoothedMesh", "name": "smooth", "params": {"mesh": "@cage", "use_globals": false,
      "view_dep": false, "edge_length": 0.07}},
    {"type": "Node", "name": "n", "params": {"geometry": "@smooth",
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]}}}]})";
}

// dynMemLimit 1 renders the picture of dynMemLimit 500 bit for bit, on one
// thread and on eight; the statistics line shows the collapses of the tight
// budget and no bytes left in every run.
TEST(SmoothedMeshThreads, ATightMemoryLimitRendersTheUnlimitedPicture) {
  TempFolder dir;
  struct Run {
    const char* label;
    int megabytes, threads;
  } runs[] = {{"500 MB", 500, 1}, {"1 MB", 1, 1}, {"1 MB on 8 threads", 1, 8}};
  Image images[3];
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(runs[k].label);
    const std::string out = dir.file("b" + std::to_string(k) + ".exr");
    const RunResult r = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" -threads " +
                                  std::to_string(runs[k].threads) + " " +
                                  dir.write("b.json", budgetScene(out, runs[k].megabytes)));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const size_t line = r.errors.find("On-demand geometry: ");
    ASSERT_NE(line, std::string::npos) << r.errors;
    long long expansions = -1, collapses = -1, peak = -1, left = -1;
    ASSERT_EQ(std::sscanf(r.errors.c_str() + line,
                          "On-demand geometry: %lld expansions, %lld collapses, peak %lld bytes, %lld bytes left",
                          &expansions, &collapses, &peak, &left),
              4)
        << r.errors;
    EXPECT_EQ(left, 0);
    EXPECT_GT(expansions, 1);
    if (runs[k].megabytes == 1) EXPECT_GT(collapses, 0);
    // The frame's end collapses what is left, so the unlimited run counts
    // exactly one collapse per expansion.
    if (runs[k].megabytes == 500) EXPECT_EQ(collapses, expansions);
    EXPECT_GT(peak, 0);
    images[k] = readImage(out);
  }
  EXPECT_EQ(differingValues(images[0], images[1]), 0);
  EXPECT_EQ(differingValues(images[0], images[2]), 0);
}

}  // namespace
