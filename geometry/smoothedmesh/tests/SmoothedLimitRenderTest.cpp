// GeomStaticSmoothedMesh through tesk-render against OpenSubdiv: the depth
// pass of a smoothed closed mesh at uniform level 3 equals, off the
// silhouettes, the depth pass of a GeomStaticMesh holding OpenSubdiv's
// level-3 Loop limit mesh of the same cage, and a constant displacement
// shift moves every point along the limit normal.
#include "geometry/smoothedmesh/tests/OsdLimit.h"
#include "geometry/smoothedmesh/tests/PatchTestKit.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

// A 40 by 30 image has 1200 pixels; the coverage threshold at the end of the test scales with this
// size.
constexpr int width = 40, height = 30;

std::string number(double v) {
  // Nine significant digits are enough for a float to survive the trip through text, so the scene
  // file adds no rounding of its own to vertices or shifts.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Builds the plug-in's JSON by joining strings; `name` goes in unescaped, so it must hold no
// quotes or backslashes. `faces` is a flat list, three vertex indices to a triangle.
std::string meshPlugin(const std::string& name, const std::vector<Vector>& vertices, const std::vector<int>& faces) {
  std::string s = R"({"type": "GeomStaticMesh", "name": ")" + name + R"(", "params": {"vertices": [)";
  for (size_t i = 0; i < vertices.size(); i++)
    s += (i ? ", [" : "[") + number(vertices[i].x) + ", " + number(vertices[i].y) + ", " + number(vertices[i].z) + "]";
  s += R"(], "faces": [)";
  for (size_t i = 0; i < faces.size(); i++) s += (i ? ", " : "") + std::to_string(faces[i]);
  return s + "]}}";
}

// The scene of one node showing `geometry`, from a camera at `distance`.
std::string scene(const std::string& plugins, const std::string& geometry, double distance) {
  const std::string d = number(distance);
  // The camera offset (0.6, 0.5, 0.62) has length of about 0.997, so `distance` is nearly the true
  // distance to the target at the origin. `plugins` must not be empty, because the node is
  // appended after a comma.
  return R"({"render": {"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "samples": 1, "seed": 1, "output": "unused.exr",
    "camera": {"position": [)" + number(0.6 * distance) + ", " + number(0.5 * distance) + ", " + number(0.62 * distance) +
         R"(], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [)" + plugins + R"(, {"type": "Node", "name": "n", "params": {"geometry": "@)" + geometry + R"("}}]})";
}

// `name` keeps the files of several renders in one folder apart. A failed run is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value, and the image is still
// read afterwards.
Image depthOf(const TempFolder& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.write(name + ".json", text);
  const RunResult run =
      runRender("-q -threads 2 -o " + dir.file(name + ".exr") + " -depth " + dir.file(name + "-depth.exr") + " " + path);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  return readImage(dir.file(name + "-depth.exr"));
}

// OpenSubdiv's level-3 Loop limit mesh of a cage (centred on the origin),
// every vertex moved by `shift` along the outward limit normal.
void osdLimitMesh(const PatchMesh& cage, float shift, std::vector<Vector>& vertices, std::vector<int>& faces) {
  const OsdLimit limit(cage.vertices, cage.faces, 3, 3);
  vertices = limit.position;
  for (size_t i = 0; i < vertices.size(); i++) {
    float len;
    Vector n = normalize(crossf(limit.tangent1[i], limit.tangent2[i]), len);
    // The sign of the cross product depends on the order of the tangents, so the normal is turned
    // to point away from the origin. This needs a cage that surrounds the origin.
    if (n.x * vertices[i].x + n.y * vertices[i].y + n.z * vertices[i].z < 0) n = n * -1.0f;
    vertices[i] = vertices[i] + n * shift;
  }
  // The face corners index `vertices` directly, so positions must stay in the refiner's level-3
  // order. Faces are appended, so the caller passes an empty list.
  const auto& level = limit.refiner->GetLevel(3);
  for (int f = 0; f < level.GetNumFaces(); f++) {
    const auto corners = level.GetFaceVertices(f);
    for (int k = 0; k < 3; k++) faces.push_back(corners[k]);
  }
}

TEST(SmoothedLimitRender, UniformLevel3DepthEqualsOpenSubdivLimitMesh) {
  struct Case {
    const char* label;
    PatchMesh cage;
    double distance;
    float shift;
  } cases[] = {
      {"icosahedron", icosahedron(), 7.0, 0.0f},
      {"closed mesh with valences 3 to 9", ringedSphere(), 4.0, 0.0f},
      {"icosahedron shifted out", icosahedron(), 7.0, 0.25f},
      {"closed mesh shifted in", ringedSphere(), 4.0, -0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    std::vector<Vector> limitVertices;
    std::vector<int> limitFaces;
    osdLimitMesh(c.cage, c.shift, limitVertices, limitFaces);
    const std::string cage = meshPlugin("cage", c.cage.vertices, c.cage.faces);
    // The edge length is tiny, so the cap of 8 subdivisions decides: 8 = 2^3 segments along each
    // cage edge, matching three Loop refinements.
    const std::string smooth = cage + R"(, {"type": "GeomStaticSmoothedMesh", "name": "smooth", "params": {"mesh": "@cage",
      "use_globals": false, "view_dep": 0, "edge_length": 0.001, "max_subdivs": 8, "displacement_shift": )" +
                               number(c.shift) + "}}";
    const Image a = depthOf(dir, "smoothed", scene(smooth, "smooth", c.distance));
    const Image b = depthOf(dir, "reference", scene(meshPlugin("limit", limitVertices, limitFaces), "limit", c.distance));
    ASSERT_EQ(a.width, width);
    ASSERT_EQ(b.width, width);
    // True when the pixel and its eight neighbours are covered in both images. Pixels on the image
    // border fail, as a neighbour falls outside.
    auto inside = [&](int x, int y) {
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= width || v >= height) return false;
          if (!(a.pixel(u, v)[3] > 0) || !(b.pixel(u, v)[3] > 0)) return false;
        }
      return true;
    };
    int compared = 0, silhouetteDisagreements = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        if ((a.pixel(x, y)[3] > 0) != (b.pixel(x, y)[3] > 0)) silhouetteDisagreements++;
        if (!inside(x, y)) continue;
        compared++;
        const float da = a.pixel(x, y)[0], db = b.pixel(x, y)[0];
        // The tolerance is relative: at depth 7 it allows 0.00007.
        ASSERT_NEAR(da, db, 1e-5 * db) << "pixel " << x << "," << y;
      }
    // More than 150 pixels must have been compared, or an empty render would pass.
    EXPECT_GT(compared, width * height / 8);
    // Coverage may differ only where a pixel centre grazes the outline.
    EXPECT_LE(silhouetteDisagreements, 2);
  }
}

}  // namespace
