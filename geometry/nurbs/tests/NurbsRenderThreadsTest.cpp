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
