// A scene of NURBS surfaces, adaptive and trimmed beside a regular-grid
// sphere with a uvw checker and the normals' colours, rendered by
// tesk-render on 1 and on 8 threads: the render threads' evaluators and uvw
// caches are their own, and the adaptive surfaces' leaves expand on the
// threads that reach them, so the images are the same value for value. The
// leaves of one partition expanded and collapsed by 8 threads at once.
#include "geometry/nurbs/tests/NurbsShapes.h"
#include "geometry/nurbs/tests/PartitionPrimitiveKit.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

using namespace TUtils;
using namespace TUtils::Testing;

TEST(NurbsRenderThreads, EightThreadsGiveTheImageOfOne) {
  TempFolder dir;
  const std::string first = dir.file("one.exr"), second = dir.file("eight.exr");
  const std::string scene = dir.write("scene.json", R"({"render": {"width": 48, "height": 32, "samples": 4, "seed": 2,
  "output": ")" + first + R"(", "camera": {"position": [0.7, -1.2, 1.5], "target": [0.65, 0.6, 0.15], "up": [0, 0, 1], "fov": 50}},
"plugins": [
{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.2, 0.2, 0.2]}},
{"type": "TestLightTex", "name": "checker", "params": {"mode": 2, "cell_size": 0.125}},
{"type": "TestLightTex", "name": "normals", "params": {"mode": 6, "color_a": [-1, -1, -1], "color_b": [1, 1, 1]}},
{"type": "TestBSDFMtl", "name": "checked", "params": {"bsdf": "light", "color": "@checker"}},
{"type": "TestBSDFMtl", "name": "shaded", "params": {"bsdf": "light", "color": "@normals"}},
)" + circleCurve("hole", 0.5, 0.5, 0.3, false) + R"(,
{"type": "GeomStaticNURBS", "name": "plane", "params": {)" + planeParams() + R"(, "listTrimCurves": ["@hole"]}},
{"type": "Node", "name": "planeNode", "params": {"geometry": "@plane", "material": "@checked"}},
{"type": "GeomStaticNURBS", "name": "ball", "params": {)" + sphereParams(0.3) +
                                                           R"(, "maxSubdivDepth": 10, "flatnessCoef": 0.5}},
{"type": "Node", "name": "ballNode", "params": {"geometry": "@ball", "material": "@shaded",
  "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.5, 0.5, 0.3]}}},
{"type": "GeomStaticNURBS", "name": "tube", "params": {)" + cylinderParams(0.15, 0, 0.6) +
                                                           R"(, "regularSubdiv": true, "regularUSteps": 16, "regularVSteps": 2}},
{"type": "Node", "name": "tubeNode", "params": {"geometry": "@tube", "material": "@checked",
  "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [1.1, 0.9, 0]}}}
]})");
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, first, second, one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // The surfaces are in the picture: not every pixel is the sky.
  int lit = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < one.width; x++) lit += one.pixel(x, y)[0] != 0.2f;
  EXPECT_GT(lit, one.width * one.height / 4);
}

// Fur (its material reads the hit's strand position from the pooled segment)
// and a trimmed, adaptive NURBS ball (its checker reads the leaf's uvw), on 8
// threads at 64 samples under the tightest memory limit, where every query's
// end may collapse what another thread's hit came from: each hit's geometry
// stays until its sample is shaded, so the image is that of the unlimited
// render, value for value (ASan and TSan see any read of collapsed data).
TEST(NurbsRenderThreads, FurAndATrimmedBallUnderTheTightestLimitGiveTheUnlimitedImage) {
  TempFolder dir;
  auto scene = [&](const std::string& name, const std::string& renderKeys, const std::string& settings) {
    return dir.write(name + ".json", R"({"render": {"width": 16, "height": 10, "samples": 64, "seed": 3, )" +
                                         renderKeys + R"(
  "output": ")" + dir.file(name + ".exr") + R"(", "camera": {"position": [0.55, -1.3, 1.2], "target": [0.55, 0.3, 0.1],
  "up": [0, 0, 1], "fov": 50}},
"plugins": [)" + settings + R"(
{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.2, 0.2, 0.2]}},
{"type": "TestLightTex", "name": "checker", "params": {"mode": 2, "cell_size": 0.125}},
{"type": "TestBSDFMtl", "name": "checked", "params": {"bsdf": "light", "color": "@checker"}},
)" + circleCurve("hole", 0.5, 0.5, 0.2, false) + R"(,
{"type": "GeomStaticNURBS", "name": "ball", "params": {)" + sphereParams(0.3) +
                                                      R"(, "maxSubdivDepth": 10, "flatnessCoef": 0.5, "listTrimCurves": ["@hole"]}},
{"type": "Node", "name": "ballNode", "params": {"geometry": "@ball", "material": "@checked",
  "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.3, 0.4, 0.3]}}},
{"type": "GeomStaticMesh", "name": "pad", "params": {"vertices": [[0.7, 0, 0], [1.1, 0, 0], [1.1, 0.6, 0], [0.7, 0.6, 0]],
  "faces": [0, 1, 2, 0, 2, 3]}},
{"type": "GeomHair", "name": "padFur", "params": {"mesh": "@pad", "length_base": 0.25, "thickness_base": 0.01,
  "dir_var": 0.4, "bend": 0.3, "perFace": 60, "hair_knots": 4}},
{"type": "xsiUVWGenChannel", "name": "strandUVW", "params": {}},
{"type": "texRenderHair", "name": "rootToTip", "params": {"uvwgen": "@strandUVW", "root_color_tex": [0.1, 0.05, 0, 1],
  "a_color_tex": [1, 0.45, 0.05, 1], "b_color_tex": [1, 0.9, 0.6, 1], "root_crossover_tex": 0.3}},
{"type": "TestBSDFMtl", "name": "furMtl", "params": {"bsdf": "light", "color": "@rootToTip"}},
{"type": "Node", "name": "furNode", "params": {"geometry": "@padFur", "material": "@furMtl"}}
]})");
  };
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult unlimited = runRender(plugins + "-q -threads 8 " + scene("unlimited", "", ""));
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.errors;
  // The scene's expansions stay far below 1 MB: keeping none expanded past a
  // query's end (max_expanded 0) is what makes the limit bite here.
  const RunResult tight = runRender(
      plugins + "-threads 8 " +
      scene("tight", R"("max_expanded": 0,)", R"({"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": 1}},)"));
  ASSERT_EQ(tight.exitCode, 0) << tight.errors;
  long long expansions = 0, collapses = 0;
  const size_t books = tight.errors.find("On-demand geometry: ");
  ASSERT_NE(books, std::string::npos) << tight.errors;
  std::sscanf(tight.errors.c_str() + books, "On-demand geometry: %lld expansions, %lld collapses", &expansions,
              &collapses);
  EXPECT_GT(collapses, 0) << tight.errors;
  const Image a = readImage(dir.file("unlimited.exr")), b = readImage(dir.file("tight.exr"));
  ASSERT_EQ(a.width, 16);
  EXPECT_EQ(differingValues(a, b), 0);
  // Both the fur's colours and the checker are in the picture.
  int furred = 0, checked = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      const float* p = a.pixel(x, y);
      furred += p[0] > 0.3f && p[2] < 0.8f * p[0];
      checked += p[0] != 0.2f && std::fabs(p[0] - p[2]) < 1e-3f;
    }
  EXPECT_GT(furred, 10);
  EXPECT_GT(checked, 10);
}

// Eight threads expand the leaves of one partition at once, each with its
// own thread index, then collapse them at once: every triangle gets an id of
// its own, the triangles are those of one thread expanding them all, and
// nothing stays registered or counted.
TEST(NurbsPartitionThreads, LeavesExpandingAtOnceNeverShareAnId) {
  constexpr int threads = 8;
  PartitionPrimitiveFixture f(0.5);
  ThreadManager manager(threads);
  f.renderer.getSequenceData().threadManager = &manager;
  f.compile(false);
  ASSERT_GE(f.instance->threadCount, threads);
  StaticNurbsInstanceKeyframe& k = f.keyframe();
  ChildRecorder one;
  const std::vector<Corners> reference = f.expandAll(one);
  for (auto& p : k.primitives) p->part().collapse(nullptr, 0, &one);
  // Fresh ids: a new frame.
  f.compile(false);
  StaticNurbsInstanceKeyframe& fresh = f.keyframe();
  ChildRecorder raycaster;
  auto each = [&](bool expand) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t] {
        for (size_t i = size_t(t); i < fresh.primitives.size(); i += threads) {
          GenericPrimitive& part = fresh.primitives[i]->part();
          if (expand)
            part.expand(nullptr, t, &raycaster);
          else
            part.collapse(nullptr, t, &raycaster);
        }
      });
    for (std::thread& w : workers) w.join();
  };
  each(true);
  std::vector<Corners> corners;
  std::set<int> ids;
  for (auto& p : fresh.primitives)
    for (GenericPrimitive* t : p->triangles()) {
      corners.push_back(cornersOf(t));
      ids.insert(t->id);
    }
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, reference);
  EXPECT_EQ(ids.size(), reference.size());
  EXPECT_EQ(fresh.triangleCount, int(reference.size()));
  each(false);
  EXPECT_EQ(raycaster.childCount(), 0u);
  EXPECT_EQ(fresh.triangleCount, 0);
}
