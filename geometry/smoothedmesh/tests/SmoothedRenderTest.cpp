// GeomStaticSmoothedMesh through tesk-render: smoothed nodes of the cube
// inside the cube itself (a limit surface lies inside its cage) leave the
// picture as it is, and each bad input among them gives its one warning
// naming the plug-in while the picture of the rest stays the same.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/Quadrature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const std::string cube =
    R"({"type": "GeomStaticMesh", "name": "cubeMesh", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0],
       [0, 0, 1], [1, 0, 1], [0, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
       2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5], "edge_visibility": [869219571, 51]}})";
// The cube again, with a face that repeats a vertex and a reordered copy of face 0.
const std::string badCube =
    R"({"type": "GeomStaticMesh", "name": "badMesh", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0],
       [0, 0, 1], [1, 0, 1], [0, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
       2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 0, 1, 3, 2, 0]}})";

std::string scene(const std::string& output, const std::string& extra) {
  return R"({"render": {"width": 24, "height": 18, "samples": 2, "seed": 1, "output": ")" + output +
         R"(", "camera": {"position": [3, 2.5, 4], "target": [0, 0.4, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    )" + cube + R"(, )" + badCube + R"(,
    {"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh"}},
    {"type": "GeomStaticMesh", "name": "ground", "params": {"vertices": [[-4, 0, -4], [4, 0, -4], [4, 0, 4], [-4, 0, 4]],
     "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "groundNode", "params": {"geometry": "@ground"}})" +
         extra + "]}";
}

std::string smoothed(const std::string& name, const std::string& params) {
  return R"(, {"type": "GeomStaticSmoothedMesh", "name": ")" + name + R"(", "params": {)" + params +
         R"(}}, {"type": "Node", "name": ")" + name + R"(Node", "params": {"geometry": "@)" + name + R"("}})";
}

int lines(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The cube as OBJ polygons, one corner pulled in: one side repeats a corner
// (its fan has a zero-area triangle), three sides are not planar.
const char* fannedCube = R"(v 0 0 0
v 1 0 0
v 0 1 0
v 1 1 0
v 0 0 1
v 1 0 1
v 0 1 1
v 0.9 0.9 0.9
f 1 3 3 4 2
f 5 6 8 7
f 1 2 6 5
f 3 7 8 4
f 1 5 7 3
f 2 4 8 6
)";

TEST(SmoothedMeshRender, NodesSetUpAndBadInputIsReportedByName) {
  TempFolder dir;
  dir.write("fanned.obj", fannedCube);
  dir.write("plain.json", scene(dir.file("plain.exr"), ""));
  const RunResult plain = runRender(dir.file("plain.json"));
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;
  const Image reference = readImage(dir.file("plain.exr"));

  struct Case {
    const char* label;
    std::string nodes;
    std::vector<std::string> warnings;  // each exactly once
  } cases[] = {
      {"a smoothed cube", smoothed("smooth", R"("mesh": "@cubeMesh")"), {}},
      {"max_subdivs above 2048", smoothed("many", R"("mesh": "@cubeMesh", "use_globals": false, "max_subdivs": 1000000)"),
       {"The max subdivs 1000000 of many is above 2048; using 2048."}},
      {"edge_length 0", smoothed("short", R"("mesh": "@cubeMesh", "use_globals": false, "edge_length": 0)"),
       {"The edge length of short is below 0.001; using 0.001."}},
      {"repeated-index and duplicate faces", smoothed("broken", R"("mesh": "@badMesh")"),
       {"Some faces of broken were removed because they had zero area.",
        "Some faces of broken were removed because they were duplicates of other faces."}},
      {"OBJ polygons with a repeated corner and off their plane",
       R"(, {"type": "GeomStaticMesh", "name": "objCage", "obj": "fanned.obj"})" +
           smoothed("fanned", R"("mesh": "@objCage")"),
       {"Some faces of fanned were removed because they had zero area."}},
      {"a mesh that is no mesh plug-in", smoothed("lost", R"("mesh": "@sky")"),
       {"lost has no triangle mesh to smooth; it adds nothing to the scene."}},
      {"no mesh", smoothed("empty", ""), {"empty has no triangle mesh to smooth; it adds nothing to the scene."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.write("s.json", scene(dir.file("s.exr"), c.nodes));
    const RunResult r = runRender(dir.file("s.json"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    for (const std::string& w : c.warnings) EXPECT_EQ(lines(r.errors, w), 1) << r.errors;
    EXPECT_EQ(lines(r.errors, "warning"), int(c.warnings.size())) << r.errors;
    const Image image = readImage(dir.file("s.exr"));
    ASSERT_EQ(image.width, reference.width);
    EXPECT_EQ(image.rgba, reference.rgba);
  }
}

// A cage of a triangle and a quad (two faces joined by a hidden edge) whose
// map channel has a uvw face fewer than the mesh (the ring walk once read
// the channel's uvw vertex -1 for the quad): the channel is dropped with one
// warning naming the mesh, and the smoothed, displaced picture and its depth
// are those of the cage without the channel.
TEST(SmoothedMeshRender, AMapChannelShortOfFacesIsDroppedAndTheRestRendersAsWithoutIt) {
  TempFolder dir;
  auto sceneOf = [&](const std::string& channel) {
    return R"({"render": {"width": 24, "height": 24, "samples": 1, "seed": 1, "output": "unused.exr",
      "camera": {"position": [0.2, 0.5, 2], "target": [0.2, 0.5, 0], "up": [0, 1, 0], "fov": 50}},
      "plugins": [
      {"type": "GeomStaticMesh", "name": "cage", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
        [-1, 0.5, 0]], "faces": [0, 3, 4, 0, 1, 2, 0, 2, 3], "edge_visibility": [415])" + channel + R"(}},
      {"type": "TestUVWShapeTexture", "name": "sine", "params": {"shape": 2, "scale": 0.05}},
      {"type": "GeomStaticSmoothedMesh", "name": "shown", "params": {"mesh": "@cage", "use_globals": false,
        "view_dep": 0, "edge_length": 0.05, "max_subdivs": 64, "displacement_tex_float": "@sine",
        "displacement_amount": 1}},
      {"type": "Node", "name": "n", "params": {"geometry": "@shown"}}]})";
  };
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  Image depth[2], color[2];
  std::string errors[2];
  const std::string scenes[2] = {
      sceneOf(""),
      sceneOf(R"(, "map_channels": [[1, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0.5, 0.5, 0]],
        [0, 3, 4, 0, 1, 2]]])")};
  for (int k = 0; k < 2; k++) {
    const std::string path = dir.write("s" + std::to_string(k) + ".json", scenes[k]);
    const RunResult r = runRender(plugins + "-q -threads 2 -o " + dir.file("c.exr") + " -depth " + dir.file("d.exr") +
                                  " " + path);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    errors[k] = r.errors;
    depth[k] = readImage(dir.file("d.exr"));
    color[k] = readImage(dir.file("c.exr"));
  }
  EXPECT_EQ(lines(errors[0], "arning"), 0) << errors[0];
  EXPECT_EQ(lines(errors[1], "arning"), 1) << errors[1];
  EXPECT_EQ(lines(errors[1], "Texture face count (2) doesn't match face count (3) for mesh \"cage\"; map channel 1 is "
                             "dropped."),
            1)
      << errors[1];
  ASSERT_GT(depth[0].pixel(12, 12)[3], 0);
  EXPECT_EQ(differingValues(depth[0], depth[1]), 0);
  EXPECT_EQ(differingValues(color[0], color[1]), 0);
}

// A plane of 4 x 4 OBJ quads over [0, 1]^2 with uv = (x, y), smoothed and
// displaced by s sin 2 pi u sin 2 pi v through the smoothed uvw: seen from
// above, its depth matches a fine GeomStaticMesh of the analytic surface
// z = s sin 2 pi x sin 2 pi y within the two tessellations' error, expanded
// on demand and tessellated at set-up into the ray server (static_subdiv).
TEST(SmoothedMeshRender, SinTexturedPlaneHitsTheAnalyticSurface) {
  constexpr float s = 0.05f;
  constexpr int side = 40, reference = 128;
  TempFolder dir;
  std::string obj;
  for (int j = 0; j <= 4; j++)
    for (int i = 0; i <= 4; i++) {
      obj += "v " + std::to_string(i / 4.0) + " " + std::to_string(j / 4.0) + " 0\n";
      obj += "vt " + std::to_string(i / 4.0) + " " + std::to_string(j / 4.0) + "\n";
    }
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) {
      const int a = j * 5 + i + 1, b = a + 1, c = a + 6, d = a + 5;
      obj += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" + std::to_string(b) +
             " " + std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) + "/" + std::to_string(d) + "\n";
    }
  dir.write("plane.obj", obj);
  std::string vertices, faces;
  for (int j = 0; j <= reference; j++)
    for (int i = 0; i <= reference; i++) {
      const double x = double(i) / reference, y = double(j) / reference;
      char v[96];
      std::snprintf(v, sizeof v, "%s[%.9g, %.9g, %.9g]", vertices.empty() ? "" : ", ", x, y,
                    s * std::sin(2 * M_PI * x) * std::sin(2 * M_PI * y));
      vertices += v;
    }
  for (int j = 0; j < reference; j++)
    for (int i = 0; i < reference; i++) {
      const int a = j * (reference + 1) + i, b = a + 1, c = a + reference + 2, d = a + reference + 1;
      faces += (faces.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
               ", " + std::to_string(a) + ", " + std::to_string(c) + ", " + std::to_string(d);
    }
  auto sceneOf = [&](const std::string& plugins) {
    return R"({"render": {"width": )" + std::to_string(side) + R"(, "height": )" + std::to_string(side) +
           R"(, "samples": 1, "seed": 1, "output": "unused.exr",
      "camera": {"position": [0.5, 0.5, 2], "target": [0.5, 0.5, 0], "up": [0, 1, 0], "fov": 20}},
      "plugins": [)" + plugins + R"(, {"type": "Node", "name": "n", "params": {"geometry": "@shown"}}]})";
  };
  auto smoothed = [&](bool staticSubdiv) {
    return sceneOf(R"({"type": "GeomStaticMesh", "name": "cage", "obj": "plane.obj"},
    {"type": "TestUVWShapeTexture", "name": "sine", "params": {"shape": 2, "scale": )" + std::to_string(s) + R"(}},
    {"type": "GeomStaticSmoothedMesh", "name": "shown", "params": {"mesh": "@cage", "use_globals": false, "view_dep": 0,
     "edge_length": 0.004, "max_subdivs": 64, "displacement_tex_float": "@sine", "displacement_amount": 1,
     "static_subdiv": )" + (staticSubdiv ? "true" : "false") + "}}");
  };
  const std::string analytic = sceneOf(R"({"type": "GeomStaticMesh", "name": "shown", "params": {"vertices": [)" +
                                       vertices + R"(], "faces": [)" + faces + "]}}");
  Image depth[3];
  const std::string scenes[3] = {analytic, smoothed(false), smoothed(true)};
  for (int k = 0; k < 3; k++) {
    const std::string path = dir.write("s" + std::to_string(k) + ".json", scenes[k]);
    const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
    const RunResult r =
        runRender(plugins + "-q -threads 2 -o " + dir.file("c.exr") + " -depth " + dir.file("d.exr") + " " + path);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    depth[k] = readImage(dir.file("d.exr"));
    ASSERT_EQ(depth[k].width, side);
  }
  for (int k = 1; k < 3; k++) {
    SCOPED_TRACE(k == 1 ? "on demand" : "static_subdiv");
    double worst = 0;
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        ASSERT_GT(depth[0].pixel(x, y)[3], 0) << x << "," << y;
        ASSERT_GT(depth[k].pixel(x, y)[3], 0) << x << "," << y;
        worst = std::max(worst, double(std::fabs(depth[0].pixel(x, y)[0] - depth[k].pixel(x, y)[0])));
      }
    // Flat (undisplaced) would be off by up to s.
    EXPECT_LT(worst, 5e-5) << "largest depth difference";
  }
}

// A smoothed bar: a strip of quads 0.2 wide and 10 high at distance 1 (its
// straight borders stay where they are under the smoothing, so it covers
// what the flat bar covers) moving 0.25 to the left while the shutter is
// open, seen with a 90 degree view 64 pixels wide before a white sky. Each
// pixel of a row darkens by the share of the shutter time the bar covers
// it, the bar's image running from [28.8, 35.2] at the opening to
// [20.8, 27.2] at the closing: moved by its node over 2 or 3 motion
// samples, by its mesh's vertices, and tessellated at set-up into the ray
// server's moving triangles (static_subdiv).
TEST(SmoothedMeshRender, AMovingSmoothedBarSmearsIntoItsStreak) {
  struct Case {
    const char* label;
    int geomSamples;
    bool vertices, staticSubdiv;
  } cases[] = {{"node, 2 samples", 2, false, false},
               {"node, 3 samples", 3, false, false},
               {"mesh vertices, 2 samples", 2, true, false},
               {"node, 2 samples, static_subdiv", 2, false, true}};
  auto strip = [](double shift) {
    std::string v;
    for (int j = 0; j <= 10; j++)
      for (const double x : {-0.1, 0.1})
        v += (v.empty() ? "[" : ", [") + std::to_string(x + shift) + ", " + std::to_string(j - 5) + ", -1]";
    return "[" + v + "]";
  };
  // Vertex 2j on the left, 2j + 1 on the right; each quad's diagonal hidden.
  std::string faces;
  std::vector<int> visible(20);
  for (int j = 0; j < 10; j++) {
    const int a = 2 * j, b = a + 1, c = a + 3, d = a + 2;
    faces += (faces.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
             ", " + std::to_string(a) + ", " + std::to_string(c) + ", " + std::to_string(d);
    visible[size_t(2 * j)] = 3;      // a-b, b-c
    visible[size_t(2 * j + 1)] = 6;  // c-d, d-a
  }
  std::string packed;
  for (int k = 0; k < 2; k++) {
    int word = 0;
    for (int f = 0; f < 10; f++) word |= visible[size_t(10 * k + f)] << (3 * f);
    packed += (k ? ", " : "") + std::to_string(word);
  }
  const std::string identity = R"("matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])";
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string vertices =
        c.vertices ? R"({"keys": [[0, )" + strip(0) + "], [1, " + strip(-0.25) + "]]}" : strip(0);
    const std::string nodeMotion =
        c.vertices ? "" : R"(, "transform": {"keys": [[0, {)" + identity + R"(, "offset": [0, 0, 0]}], [1, {)" +
                              identity + R"(, "offset": [-0.25, 0, 0]}]]})";
    const std::string scene = dir.write("streak.json", R"({"render": {"width": 64, "height": 4, "samples": 512,
        "output": "unused.exr"},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [0, 0, 0]}},
        {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": )" +
                                                          std::to_string(c.geomSamples) + R"(}},
        {"type": "RenderView", "name": "view", "params": {"fov": 1.5707963}},
        {"type": "GeomStaticMesh", "name": "barMesh", "params": {"vertices": )" + vertices + R"(, "faces": [)" +
                                                          faces + R"(], "edge_visibility": [)" + packed + R"(]}},
        {"type": "GeomStaticSmoothedMesh", "name": "bar", "params": {"mesh": "@barMesh", "static_subdiv": )" +
                                                          (c.staticSubdiv ? "true" : "false") + R"(}},
        {"type": "Node", "name": "barNode", "params": {"geometry": "@bar")" + nodeMotion + "}}]}");
    const std::string out = dir.file("streak.exr");
    const RunResult run = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" -q -threads 2 -o " + out +
                                    " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(lines(run.errors, "warning"), 0) << run.errors;
    const Image img = readImage(out);
    ASSERT_EQ(img.width, 64);
    auto covered = [&](double px, double t) {  // of pixel [px, px + 1] at shutter time t
      const double a = 28.8 - 8 * t, b = 35.2 - 8 * t;
      return std::max(0.0, std::min(px + 1, b) - std::max(px, a));
    };
    for (int x = 0; x < 64; x++) {
      const double expected = Quadrature::interval([&](double t) { return covered(x, t); }, 0, 1, 64);
      double darkness = 0;
      for (int y = 0; y < 4; y++) darkness += 1 - img.pixel(x, y)[0];
      EXPECT_NEAR(darkness / 4, expected, 0.04) << "pixel " << x;
    }
  }
}

}  // namespace
