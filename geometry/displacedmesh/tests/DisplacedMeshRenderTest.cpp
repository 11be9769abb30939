// GeomDisplacedMesh through tesk-render: planes displaced by closed-form
// textures seen from above, whose depth images match a GeomStaticMesh of the
// analytic surface (with both ray servers), each bad input with its one
// warning naming the plug-in while the render goes on, and the shadow
// terminator of a low-poly ball against its shading normals.
#include "platform/testing/FileBytes.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

using namespace TUtils;

namespace {

constexpr int side = 24;

// n x n OBJ quads over [lo, hi]^2 at z = 0 with uv = (x, y), normal +z.
std::string planeObj(int n, double lo, double hi) {
  std::string obj = "vn 0 0 1\n";
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const double x = lo + (hi - lo) * i / n, y = lo + (hi - lo) * j / n;
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nvt " + std::to_string(x) + " " +
             std::to_string(y) + "\n";
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      for (int v : {a, b, c, d}) obj += (v == a ? "f " : " ") + std::to_string(v) + "/" + std::to_string(v) + "/1";
      obj += "\n";
    }
  return obj;
}

// The height field z(x, y) over [lo, hi]^2 as an n x n GeomStaticMesh.
std::string analyticMesh(const std::string& name, int n, double lo, double hi,
                         const std::function<double(double, double)>& z) {
  std::string vertices, faces;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const double x = lo + (hi - lo) * i / n, y = lo + (hi - lo) * j / n;
      char v[96];
      std::snprintf(v, sizeof v, "%s[%.9g, %.9g, %.9g]", vertices.empty() ? "" : ", ", x, y, z(x, y));
      vertices += v;
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      faces += (faces.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
               ", " + std::to_string(a) + ", " + std::to_string(c) + ", " + std::to_string(d);
    }
  return R"({"type": "GeomStaticMesh", "name": ")" + name + R"(", "params": {"vertices": [)" + vertices +
         R"(], "faces": [)" + faces + "]}}";
}

std::string topView(const std::string& plugins, const std::string& node = "") {
  return R"({"render": {"width": )" + std::to_string(side) + R"(, "height": )" + std::to_string(side) +
         R"(, "samples": 1, "seed": 1, "output": "unused.exr",
    "camera": {"position": [0.5, 0.5, 2], "target": [0.5, 0.5, 0], "up": [0, 1, 0], "fov": 20}},
    "plugins": [)" + plugins + R"(, {"type": "Node", "name": "n", "params": {"geometry": "@shown")" + node + "}}]}";
}

std::string pluginDirs() {
  return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
}

RunResult renderDepth(TempFolder& dir, const std::string& name, const std::string& scene, const std::string& extra,
                      Image& depth) {
  const std::string path = dir.write(name + ".json", scene);
  const RunResult r = runRender(pluginDirs() + extra + " -threads 2 -o " + dir.file(name + ".exr") + " -depth " +
                                dir.file(name + "-d.exr") + " " + path);
  if (r.exitCode == 0) depth = readImage(dir.file(name + "-d.exr"));
  return r;
}

int lines(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Seen from above, a plane of 4 x 4 quads displaced by a texture of its uv
// covers every pixel at the depth of the analytic surface: a ramp (exact
// for any tessellation), the cone 1 - min(1, 2r) within the tessellation's
// error, a shift alone, and a constant colour c in vector mode 1, which
// moves the plane by (2c - 1, 2c - 1, c) in its uvw frame (from above only
// the rise c shows).
TEST(DisplacedMeshRender, DisplacedPlanesMatchTheAnalyticSurface) {
  TempFolder dir;
  dir.write("plane.obj", planeObj(4, 0, 1));
  dir.write("wide.obj", planeObj(4, -1, 2));
  const std::string quality = R"("use_globals": false, "view_dep": 0, "edge_length": 0.01, "max_subdivs": 256)";
  const std::string ramp = R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
    {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 1, "scale": 0.2}},
    {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_float": "@tex", )" +
                           quality + "}}";
  const std::string tilted = analyticMesh("shown", 1, 0, 1, [](double x, double) { return 0.2 * x; });
  struct Case {
    const char* label;
    const char* server;
    std::string displaced;
    std::string analytic;
    double tolerance;
    std::string node = "";
  } cases[] = {
      {"a shift without texture", "-rayserver default",
       R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_shift": 0.1, )" +
           quality + "}}",
       analyticMesh("shown", 1, 0, 1, [](double, double) { return 0.1; }), 1e-4},
      {"ramp u, float texture, default server", "-rayserver default",
       ramp,
       tilted, 1e-4},
      {"ramp u, default amount and global quality", "-rayserver default",
       R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 1, "scale": 0.2}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_float": "@tex"}})",
       tilted, 1e-4},
      {"ramp u, float texture, embree", "-rayserver embree",
       ramp,
       tilted, 1e-4},
      {"negative amount and a shift, colour texture", "-rayserver default",
       R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 1, "scale": 1}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_color": "@tex",
         "displacement_amount": -0.3, "displacement_shift": 0.1, )" +
           quality + "}}",
       analyticMesh("shown", 1, 0, 1, [](double x, double) { return 0.1 - 0.3 * x; }), 1e-4},
      // A texture with a per-thread result cache, placed by the object's box:
      // every displaced point takes its own value on each of the threads.
      {"linear TexGradient placed by UVWGenObjectBBox", "-rayserver default",
       R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
        {"type": "UVWGenObjectBBox", "name": "box", "params": {}},
        {"type": "TexGradient", "name": "tex", "params": {"uvwgen": "@box", "color1": [0, 0, 0, 1],
         "color2": [0.5, 0.5, 0.5, 1], "color3": [1, 1, 1, 1]}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_color": "@tex",
         "displacement_amount": 0.2, )" +
           quality + "}}",
       analyticMesh("shown", 1, 0, 1, [](double, double y) { return 0.2 * (1 - y); }), 1e-4},
      {"cone", "-rayserver default",
       R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 3, "scale": 0.2}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_float": "@tex", )" +
           quality + "}}",
       analyticMesh("shown", 128, 0, 1,
                    [](double x, double y) { return 0.2 * (1 - std::min(1.0, 2 * std::hypot(x - 0.5, y - 0.5))); }),
       2e-3},
      // Sliding along itself over the frame on three motion samples (two
      // moving primitives): the height stays wherever the ray's time is.
      {"moving, constant texture", "-rayserver default",
       R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3}},
        {"type": "GeomStaticMesh", "name": "base", "obj": "wide.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 0, "scale": 0.15}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_float": "@tex", )" +
           quality + "}}",
       analyticMesh("shown", 1, -1, 2, [](double, double) { return 0.15; }), 1e-4,
       R"(, "transform": {"keys": [[0, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]}],
         [1, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.3, 0, 0]}]]})"},
      {"constant colour, vector mode 1", "-rayserver default",
       R"({"type": "GeomStaticMesh", "name": "base", "obj": "wide.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 0, "scale": 0.75}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_tex_color": "@tex",
         "vector_displacement": 1, "map_channel": 1, )" +
           quality + "}}",
       analyticMesh("shown", 1, -1, 2, [](double, double) { return 0.75; }), 1e-4},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image shown, expected;
    const std::string name = "c" + std::to_string(k++);
    const RunResult a = renderDepth(dir, name, topView(c.displaced, c.node), c.server, shown);
    ASSERT_EQ(a.exitCode, 0) << a.errors;
    EXPECT_EQ(a.errors.find("arning"), std::string::npos) << a.errors;
    const RunResult b = renderDepth(dir, name + "ref", topView(c.analytic), c.server, expected);
    ASSERT_EQ(b.exitCode, 0) << b.errors;
    ASSERT_EQ(shown.width, side);
    double worst = 0;
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        ASSERT_GT(expected.pixel(x, y)[3], 0) << x << "," << y;
        ASSERT_GT(shown.pixel(x, y)[3], 0) << x << "," << y;
        worst = std::max(worst, double(std::fabs(expected.pixel(x, y)[0] - shown.pixel(x, y)[0])));
      }
    EXPECT_LT(worst, c.tolerance) << "largest depth difference";
  }
}

// Each bad input gives its warning lines naming the plug-in, once, and the
// render goes on: the missing mesh leaves the picture empty; a map channel
// the mesh lacks falls back to its first channel (1 for an OBJ's uvs) and
// displaces as that channel would.
TEST(DisplacedMeshRender, BadInputIsReportedByNameAndTheRenderGoesOn) {
  TempFolder dir;
  dir.write("plane.obj", planeObj(2, -1, 2));
  const std::string texture =
      R"({"type": "GeomStaticMesh", "name": "base", "obj": "plane.obj"},
      {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 0, "scale": 0.75}})";
  struct Case {
    const char* label;
    std::string params;
    std::vector<std::string> warnings;
    bool covered;
  } cases[] = {
      {"no mesh", R"("displacement_tex_float": "@tex")", {"shown has no underlying mesh !"}, false},
      {"missing map channel",
       R"("mesh": "@base", "displacement_tex_color": "@tex", "vector_displacement": 1, "map_channel": 7)",
       {"map_channel with index 7 for vector/2d displacement, specified in plug-in \"shown\" not present in underlying "
        "mesh \"base\" !",
        "Using map channel with index 1 instead !"},
       true},
      {"defaults only", R"("mesh": "@base")", {}, true},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image depth;
    const RunResult r =
        renderDepth(dir, "b" + std::to_string(k++),
                    topView(texture + R"(, {"type": "GeomDisplacedMesh", "name": "shown", "params": {)" + c.params +
                            "}}"),
                    "", depth);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    for (const std::string& w : c.warnings) EXPECT_EQ(lines(r.errors, w), 1) << w << "\n" << r.errors;
    if (c.warnings.empty()) EXPECT_EQ(r.errors.find("arning"), std::string::npos) << r.errors;
    EXPECT_EQ(depth.pixel(side / 2, side / 2)[3] > 0, c.covered);
  }
}

// A moving displaced mesh over a mesh with a face naming vertex 10^8 (its
// children once read the end mesh's vertices through that index on a render
// thread): the face is dropped with one warning naming the mesh, and the
// picture and its depth are those of the mesh without it.
TEST(DisplacedMeshRender, AMovingMeshWithAFaceOutOfRangeRendersAsWithoutIt) {
  TempFolder dir;
  const std::string identity = R"("matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])";
  auto moving = [&](const std::string& faces) {
    return R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 2}},
      {"type": "GeomStaticMesh", "name": "base", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]],
        "faces": [)" + faces + R"(]}},
      {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_shift": 0.1,
        "use_globals": false, "view_dep": 0, "edge_length": 0.05, "max_subdivs": 64}})";
  };
  const std::string node = R"(, "transform": {"keys": [[0, {)" + identity + R"(, "offset": [0, 0, 0]}], [1, {)" +
                           identity + R"(, "offset": [0.05, 0, 0]}]]})";
  Image clean, bad;
  const RunResult c = renderDepth(dir, "clean", topView(moving("0, 1, 2, 2, 1, 3"), node), "-q", clean);
  ASSERT_EQ(c.exitCode, 0) << c.errors;
  const RunResult b = renderDepth(dir, "bad", topView(moving("0, 1, 2, 2, 1, 3, 0, 1, 100000000"), node), "-q", bad);
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  EXPECT_EQ(lines(b.errors, "arning"), 1) << b.errors;
  EXPECT_EQ(lines(b.errors, "Face vertex index out of range for mesh \"base\". Dropped 1 of 3 faces."), 1) << b.errors;
  EXPECT_GT(clean.pixel(side / 2, side / 2)[3], 0);
  EXPECT_EQ(differingValues(clean, bad), 0);
  EXPECT_EQ(differingValues(readImage(dir.file("clean.exr")), readImage(dir.file("bad.exr"))), 0);
}

// A triangle over a quad with one vertex at z = 2^32 is a sliver whose far
// corner asked every piece, at every depth, for the most subdivisions
// again (the render ran past two minutes): a piece's edges take at most
// their share of max_subdivs, and it renders at once, with and without
// view dependence.
TEST(DisplacedMeshRender, ASliverToAFarVertexEndsItsSubdivision) {
  TempFolder dir;
  for (const char* viewDependent : {"true", "false"}) {
    SCOPED_TRACE(std::string("view_dep ") + viewDependent);
    Image depth;
    const RunResult r = renderDepth(
        dir, "sliver",
        topView(R"({"type": "GeomStaticMesh", "name": "base", "params": {"vertices": [[0, 0, 0], [1, 0, 0],
                  [1, 1, 0], [0, 1, 0], [0.4, 0.2, 0.1], [0.6, 0.2, 0.1], [0.5, 0.8, 4294967296]],
                  "faces": [0, 1, 2, 0, 2, 3, 4, 5, 6]}},
                {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 0, "scale": 0.75}},
                {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base",
                  "displacement_tex_float": "@tex", "use_globals": false, "view_dep": )" +
                std::string(viewDependent) + R"(, "edge_length": 4, "max_subdivs": 256}})"),
        "", depth);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_GT(depth.pixel(side / 8, side / 2)[3], 0) << "the quad beside the sliver is shown";
  }
}

// A displacement so large that its points leave the range every ray server
// takes (a shadow ray from such a point once aborted inside the core's):
// both servers render the frame, with one warning.
TEST(DisplacedMeshRender, PointsDisplacedOutOfRangeRenderOnBothServersWithOneWarning) {
  TempFolder dir;
  std::string scene = readFileBytes(std::string(TESK_SOURCE_DIR) + "/scenes/displaced.json");
  ASSERT_FALSE(scene.empty());
  const std::pair<const char*, const char*> edits[] = {
      {"\"width\": 400, \"height\": 240, \"samples\": 8", "\"width\": 40, \"height\": 24, \"samples\": 1"},
      {"\"displacement_amount\": 0.6", "\"displacement_amount\": 1e30"},
      {"\"displacement_amount\": 0.25", "\"displacement_amount\": 1e30"}};
  for (const auto& [from, to] : edits) {
    const size_t at = scene.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    scene.replace(at, std::strlen(from), to);
  }
  const std::string sceneDir = std::string(TESK_SOURCE_DIR) + "/scenes/";
  for (size_t at = 0; (at = scene.find("\"obj\": \"", at)) != std::string::npos;) scene.insert(at += 8, sceneDir);
  const std::string path = dir.write("far.json", scene);
  for (const char* server : {"embree", "default"}) {
    SCOPED_TRACE(server);
    const RunResult r = runRender(pluginDirs() + " -q -rayserver " + server + " -o " + dir.file("far.exr") +
                                  " -threads 2 " + path);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::string warning = "beyond the ray server's range of 1e+18";
    const size_t first = r.errors.find(warning);
    EXPECT_NE(first, std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(warning, first + 1), std::string::npos) << r.errors;
  }
}

// A UV sphere of radius 1 about the origin, `rings` x `segments` faces, its
// vertex normals radial, the segments turned by `turn` (radians) about y.
std::string sphereObj(int rings, int segments, double turn) {
  const double pi = 3.14159265358979323846;
  std::string obj = "v 0 -1 0\nvn 0 -1 0\n";
  for (int r = 1; r < rings; r++)
    for (int s = 0; s < segments; s++) {
      const double lat = -pi / 2 + pi * r / rings, phi = turn + 2 * pi * s / segments;
      char v[160];
      const double x = std::cos(lat) * std::cos(phi), y = std::sin(lat), z = std::cos(lat) * std::sin(phi);
      std::snprintf(v, sizeof v, "v %.9g %.9g %.9g\nvn %.9g %.9g %.9g\n", x, y, z, x, y, z);
      obj += v;
    }
  obj += "v 0 1 0\nvn 0 1 0\n";
  const int top = 2 + (rings - 1) * segments;
  auto at = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };  // OBJ indices, rings 1..rings-1
  auto face = [&](int a, int b, int c) {
    obj += "f " + std::to_string(a) + "//" + std::to_string(a) + " " + std::to_string(b) + "//" + std::to_string(b) +
           " " + std::to_string(c) + "//" + std::to_string(c) + "\n";
  };
  for (int s = 0; s < segments; s++) {
    face(1, at(1, s + 1), at(1, s));
    face(top, at(rings - 1, s), at(rings - 1, s + 1));
    for (int r = 1; r + 1 < rings; r++) {
      face(at(r, s), at(r, s + 1), at(r + 1, s + 1));
      face(at(r, s), at(r + 1, s + 1), at(r + 1, s));
    }
  }
  return obj;
}

// A displaced low-poly sphere (22.5-degree faces, no or a constant
// displacement) lit from +x by a direct or a far point light, seen from +z: its shading
// normals are the corner normals blended, which face the light exactly where
// x > 0, so the lit part of each image row ends at the middle column. The
// cells lie over the flat faces, and a shadow ray leaving one that faces away
// from the light where its shading faces it met the neighbouring face: the
// lit part ended up to 4 pixels short, in steps along the faces. A wall
// standing on the ball at x = 0.2 that rises 0.04 above the smooth surface
// still shadows the strip between the terminator and itself.
TEST(DisplacedMeshRender, TheTerminatorOfALowPolyBallFollowsItsShadingNormals) {
  TempFolder dir;
  constexpr double pi = 3.14159265358979323846;
  // The 16 segments turned so that the face across the terminator faces
  // 2.25 degrees away from the light, and its cells 9 degrees short of it.
  dir.write("ball.obj", sphereObj(8, 16, 13.5 * pi / 180));
  constexpr int size = 64;
  constexpr double distance = 6, fov = 24 * pi / 180;
  const double focal = size / 2 / std::tan(fov / 2);
  const double wallX = 0.2, wallY = 0.3, wallTop = 1.04;
  const std::string identity = R"("matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0])";
  // Both light along -x: the direct light's shadow rays run on, the point
  // light's end at the light (at 100, the terminator 0.3 pixels off x = 0).
  const std::string direct = R"({"type": "LightDirect", "name": "sun", "params": {"intensity": 3,
        "transform": {"matrix": [[0, 0, -1], [0, 1, 0], [1, 0, 0]], "offset": [10, 0, 0]}}})";
  const std::string point = R"({"type": "LightOmni", "name": "lamp", "params": {"intensity": 3, "decay": 0,
        "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [100, 0, 0]}}})";
  struct Case {
    const char* label;
    const char* shift;
    bool moving;
    bool wall;
    const std::string& light;
  } cases[] = {
      {"constant displacement", "0.05", false, false, direct},
      {"no displacement, moving primitive", "0", true, false, direct},
      {"a point light", "0.05", false, false, point},
      {"a wall close to the surface", "0", false, true, direct},
      {"a wall close to the surface, a point light", "0", false, true, point},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string plugins = R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}}, )" +
                          c.light + R"(,
      {"type": "BRDFDiffuse", "name": "white", "params": {"color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "base", "obj": "ball.obj"},
      {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displacement_shift": )" +
                          std::string(c.shift) +
                          R"(, "use_globals": false, "view_dep": 0, "edge_length": 0.1, "max_subdivs": 16}},
      {"type": "Node", "name": "ball", "params": {"geometry": "@shown", "material": "@white")";
    if (c.moving) {
      plugins = R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 2}}, )" +
                plugins + R"(, "transform": {"keys": [[0, {)" + identity + R"(}], [1, {)" + identity + "}]]}";
    }
    plugins += "}}";
    if (c.wall) {
      char wall[400];
      std::snprintf(wall, sizeof wall, R"(, {"type": "GeomStaticMesh", "name": "wallMesh", "params": {"vertices":
        [[%g, %g, 0], [%g, %g, 0], [%g, %g, %g], [%g, %g, %g]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "BRDFDiffuse", "name": "black", "params": {"color": [0, 0, 0]}},
        {"type": "Node", "name": "wall", "params": {"geometry": "@wallMesh", "material": "@black"}})",
                    wallX, -wallY, wallX, wallY, wallX, wallY, wallTop, wallX, -wallY, wallTop);
      plugins += wall;
    }
    const std::string scene = R"({"render": {"width": 64, "height": 64, "samples": 1, "seed": 1, "output": "unused.exr",
      "camera": {"position": [0, 0, 6], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 24}}, "plugins": [)" +
                              plugins + "]}";
    const std::string name = "ball" + std::to_string(k++);
    const RunResult r = runRender(pluginDirs() + "-q -threads 2 -o " + dir.file(name + ".exr") + " " +
                                  dir.write(name + ".json", scene));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image image = readImage(dir.file(name + ".exr"));
    ASSERT_EQ(image.width, size);
    // The image row and column of a world point.
    auto column = [&](double x, double z) { return size / 2 + focal * x / (distance - z); };
    auto row = [&](double y, double z) { return size / 2 - focal * y / (distance - z); };
    float brightest = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) brightest = std::max(brightest, image.pixel(x, y)[0]);
    ASSERT_GT(brightest, 0.5f);
    const float litLevel = 1e-3f * brightest;
    int rowsSeen = 0;
    // Rows through the terminator at heights up to 0.8: the part of the row
    // between 8 columns left and 10 right of the middle lies on the ball.
    for (int py = 0; py < size; py++) {
      // The height of the terminator point (0, y, sqrt(1 - y^2)) the row's
      // middle passes through (the row falls as y rises).
      double lo = -1, hi = 1;
      for (int i = 0; i < 60; i++) {
        const double mid = (lo + hi) / 2;
        (row(mid, std::sqrt(1 - mid * mid)) > py + 0.5 ? lo : hi) = mid;
      }
      const double ty = (lo + hi) / 2;
      if (std::fabs(ty) > 0.8) continue;
      rowsSeen++;
      int lastDark = size / 2 - 8;
      for (int px = size / 2 - 8; px <= size / 2 + 10; px++)
        if (image.pixel(px, py)[0] <= litLevel) lastDark = px;
      SCOPED_TRACE(testing::Message() << "row " << py << " (height " << ty << ")");
      // Every pixel left of the middle is dark, and the row is lit from the
      // middle column on (its first pixel may be too dim to count).
      for (int px = size / 2 - 8; px < size / 2; px++) EXPECT_LE(image.pixel(px, py)[0], litLevel) << "column " << px;
      EXPECT_GT(image.pixel(size / 2 + 10, py)[0], litLevel);
      const bool walled = c.wall && std::fabs(ty) < wallY - 0.05;
      if (walled) {
        // In the wall's shadow up to (nearly) the wall.
        const double shadowEnd = column(wallX - 0.05, std::sqrt(1 - ty * ty - (wallX - 0.05) * (wallX - 0.05)));
        EXPECT_GE(lastDark + 1, int(shadowEnd)) << "the strip in the wall's shadow is lit";
      } else if (!c.wall || std::fabs(ty) > wallY + 0.05) {
        EXPECT_LE(lastDark + 1, size / 2 + 1) << "the lit part starts " << lastDark + 1 - size / 2
                                              << " columns right of the terminator";
      }
    }
    EXPECT_GT(rowsSeen, 20);
  }
}

}  // namespace
