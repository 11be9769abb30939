// A scene of NURBS surfaces, adaptive and trimmed beside a regular-grid
// sphere with a uvw checker and the normals' colours, rendered by
// tesk-render on 1 and on 8 threads: the render threads' evaluators and uvw
// caches are their own, so the images are the same value for value.
#include "geometry/nurbs/tests/NurbsShapes.h"
#include "platform/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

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
