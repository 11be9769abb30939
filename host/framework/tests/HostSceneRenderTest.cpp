// The host scene rendered by tesk-render: each host mesh node is a node of
// the render loop, and a host map at its shading points finds that node
// (its render id the loop's node id, its object id, the face's material
// index) and the frames of the point: the world point on the nodes'
// plane, the object point of a rotated node inside its quad and agreeing
// with the world point through the node's transform, and the camera frame
// measuring the distance to the camera. One render per map; the frames are
// read at the pixels inside a node.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace TUtils {
namespace {

constexpr int W = 64, H = 32;
const float c30 = std::cos(float(std::numbers::pi) / 6), s30 = std::sin(float(std::numbers::pi) / 6);

std::string sceneText(const char* mapClass) {
  char rotation[200];
  std::snprintf(rotation, sizeof rotation, "[[%.9g, %.9g, 0], [%.9g, %.9g, 0], [0, 0, 1]]", c30, s30, -s30, c30);  // columns
  return std::string(R"({
  "render": {"width": 64, "height": 32, "samples": 1, "seed": 3,
             "camera": {"position": [2.35, 1, 6], "target": [2.35, 1, 0], "up": [0, 1, 0], "fov": 45}},
  "plugins": [
    {"type": "HostTexmap", "name": "map", "params": {"library": ")") + TESK_HOSTKIT_TEST_PLUGIN_DIR +
         R"(/hostkittest2011.so", "class": ")" + mapClass + R"("}},
    {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@map"}}
  ],
  "host_nodes": [
    {"name": "left", "obj": "quad.obj", "object_id": 4, "material": "@mtl", "material_ids": [1, 1],
     "transform": {"offset": [0.5, 0.5, 0]}},
    {"name": "middle", "obj": "quad.obj", "object_id": 5, "material": "@mtl", "material_ids": [2, 2],
     "transform": {"matrix": )" + rotation + R"(, "offset": [2.3, 0.3, 0]}},
    {"name": "group", "group": true, "transform": {"offset": [3, 0.5, 0]}},
    {"name": "right", "parent": "group", "obj": "quad.obj", "object_id": 6, "material": "@mtl", "material_ids": [3, 3],
     "transform": {"offset": [0.2, 0, 0]}},
    {"name": "unrendered", "obj": "quad.obj", "object_id": 7, "material": "@mtl", "render_hidden": true,
     "transform": {"offset": [1.5, 1.2, 0.5]}}
  ]
})";
}

Image render(const TempFolder& dir, const char* mapClass) {
  dir.write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  const std::string scene = dir.write(std::string(mapClass) + ".json", sceneText(mapClass));
  const std::string out = dir.file(std::string(mapClass) + ".exr");
  const RunResult r = runRender("-plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\" -q -o " +
                                out + " " + scene);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return r.exitCode == 0 ? readImage(out) : Image(W, H);
}

// The pixels whose 3 x 3 neighbourhood in the ids image is of one colour.
std::vector<std::pair<int, int>> interior(const Image& ids) {
  std::vector<std::pair<int, int>> pixels;
  for (int y = 1; y < ids.height - 1; y++)
    for (int x = 1; x < ids.width - 1; x++) {
      bool flat = true;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          for (int c = 0; c < 3; c++) flat = flat && ids.pixel(x + dx, y + dy)[c] == ids.pixel(x, y)[c];
      if (flat) pixels.push_back({x, y});
    }
  return pixels;
}

TEST(HostSceneRender, EachNodeShowsItsIdsAndItsPointsFrames) {
  TempFolder dir;
  const Image ids = render(dir, "KitAnyMap");
  ASSERT_EQ(ids.width, W);
  const std::vector<std::pair<int, int>> inside = interior(ids);

  struct NodeCase {
    const char* node;
    int objectID, mtlNum;
  } nodes[] = {{"left", 4, 1}, {"middle", 5, 2}, {"right", 6, 3}};
  std::map<int, int> renderIdOfObject, pixelsOfObject;
  for (auto [x, y] : inside) {
    const float* p = ids.pixel(x, y);
    if (p[1] == 0.0f) continue;  // the background
    renderIdOfObject[int(p[1])] = int(p[0]);
    pixelsOfObject[int(p[1])]++;
  }
  std::set<int> renderIds;
  for (const NodeCase& n : nodes) {
    SCOPED_TRACE(n.node);
    EXPECT_GE(pixelsOfObject[n.objectID], 10);
    for (auto [x, y] : inside) {
      const float* p = ids.pixel(x, y);
      if (p[1] != float(n.objectID)) continue;
      EXPECT_EQ(p[2], float(n.mtlNum)) << x << "," << y;
      EXPECT_EQ(p[0], float(renderIdOfObject[n.objectID])) << x << "," << y;
    }
    renderIds.insert(renderIdOfObject[n.objectID]);
  }
  // The loop numbers its nodes one after another; the host nodes come last,
  // in their order, and the node hidden for rendering is none of them.
  EXPECT_EQ(renderIds.size(), 3u);
  EXPECT_EQ(renderIdOfObject[5], renderIdOfObject[4] + 1);
  EXPECT_EQ(renderIdOfObject[6], renderIdOfObject[5] + 1);
  EXPECT_EQ(pixelsOfObject.count(7), 0u);

  const Image world = render(dir, "KitWorldPointMap"), object = render(dir, "KitObjectPointMap"),
              camera = render(dir, "KitCameraDistanceMap");
  int middlePixels = 0;
  for (auto [x, y] : inside) {
    const float objectID = ids.pixel(x, y)[1];
    if (objectID == 0.0f) continue;
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    const float* w = world.pixel(x, y);
    const float* o = object.pixel(x, y);
    EXPECT_NEAR(w[2], 0.0f, 1e-5f);  // on the nodes' plane
    EXPECT_NEAR(o[2], 0.0f, 1e-5f);
    for (int c = 0; c < 2; c++) {
      EXPECT_GE(o[c], -1e-5f);
      EXPECT_LE(o[c], 1.0f + 1e-5f);
    }
    EXPECT_NEAR(camera.pixel(x, y)[0], camera.pixel(x, y)[1], 1e-5f);
    if (objectID != 5.0f) continue;
    // The rotated node: its transform takes the object point to the world point.
    middlePixels++;
    EXPECT_NEAR(c30 * o[0] - s30 * o[1] + 2.3f, w[0], 1e-5f);
    EXPECT_NEAR(s30 * o[0] + c30 * o[1] + 0.3f, w[1], 1e-5f);
  }
  EXPECT_GE(middlePixels, 10);
}

}  // namespace
}  // namespace TUtils
