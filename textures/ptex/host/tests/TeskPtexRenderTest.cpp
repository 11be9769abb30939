// The host Ptex map through tesk-render, on host nodes whose host material
// (the test library's unlit TestMapMtl) shows the map's values: one scene
// holds a table of cases, each a row of objects along x seen from above;
// and the demo scene, whose host half must equal its TexPtex half.
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using TUtils::Image;
using TUtils::RunResult;
using TUtils::TempFolder;
using TUtils::editedText;
using TUtils::readImage;
using TUtils::runRender;

namespace {

const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";

// A quad file of one constant float channel per face.
std::string writeFaceFile(const TempFolder& dir, const std::string& name, const std::vector<float>& values) {
  PtexTest::FileSpec spec;
  spec.meshType = 1;
  spec.dataType = 3;
  spec.channels = 1;
  PtexTest::Face face;
  face.constant = true;
  spec.faces.assign(values.size(), face);
  spec.constants = values;
  spec.levelData = {std::vector<std::vector<float>>(values.size())};
  const std::vector<uint8_t> bytes = PtexTest::write(spec);
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// The camera looks down -z at the row y in [0, 1]; pixel centres map to the
// plane z = 0 by one scale.
constexpr int kWidth = 200, kHeight = 16;
constexpr double kCentreX = 6.25, kCentreY = 0.5, kViewWidth = 13.0;
double pixelScale() { return kViewWidth / kWidth; }
double groundX(int x) { return kCentreX + (x + 0.5 - kWidth / 2.0) * pixelScale(); }
double groundY(int y) { return kCentreY - (y + 0.5 - kHeight / 2.0) * pixelScale(); }

std::string hostMtl(const std::string& name, const std::string& file, const std::string& extra) {
  return R"({"type": "HostMtl", "name": ")" + name + R"(", "params": {"library": "hosttest2011.so", "class": "TestMapMtl", "libraries": ["teskptex2011.so"],
      "set": ["map=TeskPtex", "map.filename=)" + file + R"(", "map.filter_type=0")" + extra + "]}},";
}

std::string polyNode(const std::string& name, const std::string& obj, const std::string& mtl) {
  return R"({"name": ")" + name + R"(", "obj": ")" + obj + R"(", "poly": true, "material": "@)" + mtl + R"("},)";
}

// Polygon ids of the fixture: (first Ptex face, Ptex face count, x range).
struct Polygon {
  const char* label;
  int first, count;
  double x0, x1;
};

TEST(TeskPtexRender, FaceIdsSharedMapsObjectsWithoutPolygonsAndGamma) {
  TempFolder dir;
  // Quad (Ptex face 0), triangle (1 to 3), pentagon (4 to 8): face k shows (k + 1) / 10.
  std::vector<float> ids;
  for (int k = 0; k < 9; k++) ids.push_back(float(k + 1) / 10.0f);
  const std::string idFile = writeFaceFile(dir, "ids.ptx", ids);
  const std::string pairFile = writeFaceFile(dir, "pair.ptx", {0.25f, 0.75f});
  const std::string halfFile = writeFaceFile(dir, "half.ptx", {0.5f});
  const std::string fixture = dir.write("fixture.obj",
                                        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                        "v 1.2 0 0\nv 2.2 0 0\nv 1.7 1 0\n"
                                        "v 2.4 0 0\nv 3.4 0 0\nv 3.4 0.6 0\nv 2.9 1 0\nv 2.4 0.6 0\n"
                                        "f 1 2 3 4\nf 5 6 7\nf 8 9 10 11 12\n");
  const std::string oneQuad = dir.write("one.obj", "v 4 0 0\nv 5 0 0\nv 5 1 0\nv 4 1 0\nf 1 2 3 4\n");
  const std::string twoQuads =
      dir.write("two.obj", "v 5.5 0 0\nv 6.5 0 0\nv 7.5 0 0\nv 7.5 1 0\nv 6.5 1 0\nv 5.5 1 0\nf 1 2 5 6\nf 2 3 4 5\n");
  const std::string gammaQuad = dir.write("gamma.obj", "v 10 0 0\nv 11 0 0\nv 11 1 0\nv 10 1 0\nf 1 2 3 4\n");
  const std::string noneQuad = dir.write("none.obj", "v 11.5 0 0\nv 12.5 0 0\nv 12.5 1 0\nv 11.5 1 0\nf 1 2 3 4\n");
  const double d = (kViewWidth / 2) / std::tan(30.0 * 3.14159265358979 / 180);
  const std::string scene = dir.write("table.json",
      R"({"render": {"width": 200, "height": 16, "samples": 1, "jitter": false, "output": ")" + dir.file("table.exr") +
      R"(", "camera": {"position": [6.25, 0.5, )" + std::to_string(d) + R"(], "target": [6.25, 0.5, 0], "up": [0, 1, 0], "fov": 60}},
    "plugins": [)" + hostMtl("idMtl", idFile, "") + hostMtl("sharedMtl", pairFile, "") +
      hostMtl("sphereMtl", pairFile, "") +
      hostMtl("gammaMtl", halfFile, R"(, "map.gamma_type=1", "map.color_space=1", "map.gamma_value=2.2")") +
      hostMtl("noneMtl", halfFile, R"(, "map.gamma_type=0", "map.color_space=1", "map.gamma_value=2.2")") +
      R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}}],
    "host_nodes": [)" + polyNode("fixture", fixture, "idMtl") + polyNode("first", oneQuad, "sharedMtl") +
      polyNode("second", twoQuads, "sharedMtl") + polyNode("gamma", gammaQuad, "gammaMtl") +
      polyNode("none", noneQuad, "noneMtl") +
      R"({"name": "ball", "object": {"library": "hosttest2011.so", "class": "TestSphere", "set": ["radius=0.45"]},
        "material": "@sphereMtl", "transform": {"offset": [8.75, 0.5, 0]}}]})");
  const RunResult r = runRender(plugins + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(dir.file("table.exr"));
  ASSERT_EQ(image.width, kWidth);
  // Only the sphere's map finds no polygon form, and says so once.
  EXPECT_NE(r.errors.find("TeskPtex"), std::string::npos) << r.errors;

  // Pixels well inside a shape (rows away from y 0 and 1).
  auto inside = [](int y) { return groundY(y) > 0.1 && groundY(y) < 0.5; };
  const Polygon polygons[] = {{"quad", 0, 1, 0.05, 0.95}, {"triangle", 1, 3, 1.5, 1.9}, {"pentagon", 4, 5, 2.45, 3.35}};
  std::set<int> seen;
  for (const Polygon& p : polygons) {
    SCOPED_TRACE(p.label);
    int checked = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        if (!inside(y) || groundX(x) < p.x0 || groundX(x) > p.x1) continue;
        const int id = int(std::lround(image.pixel(x, y)[0] * 10.0f)) - 1;
        EXPECT_GE(id, p.first) << x << "," << y;
        EXPECT_LT(id, p.first + p.count) << x << "," << y;
        seen.insert(id);
        checked++;
      }
    EXPECT_GT(checked, 5);
  }
  // Every Ptex face of the fixture shows somewhere (rows near y 1 reach the triangle's top corner region).
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      if (groundX(x) < 3.4 && groundY(y) > 0.02 && groundY(y) < 0.98) {
        const float v = image.pixel(x, y)[0];
        if (v > 0.05f) seen.insert(int(std::lround(v * 10.0f)) - 1);
      }
  for (int k = 0; k < 9; k++) EXPECT_TRUE(seen.count(k)) << "Ptex face " << k << " shows nowhere";

  struct Region {
    const char* label;
    double x0, x1;
    float expected;
  } regions[] = {
      {"the first node of a shared map: its own face", 4.1, 4.9, 0.25f},
      {"the second node: its first quad read through the first node's mesh", 5.6, 6.4, 0.25f},
      {"the second node: triangles beyond the first node's mesh are white", 6.6, 7.4, 1.0f},
      {"an object without a polygon form is white", 8.65, 8.85, 1.0f},
      {"Specify, Gamma 2.2: the value to the power 2.2", 10.1, 10.9, float(std::pow(0.5, 2.2))},
      {"None: the value unconverted", 11.6, 12.4, 0.5f},
  };
  for (const Region& g : regions) {
    SCOPED_TRACE(g.label);
    int checked = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        if (!inside(y) || groundX(x) < g.x0 || groundX(x) > g.x1) continue;
        for (int c = 0; c < 3; c++) EXPECT_NEAR(image.pixel(x, y)[c], g.expected, 1e-5) << x << "," << y;
        checked++;
      }
    EXPECT_GT(checked, 2);
  }
}

// Eight render threads meet the map at once: the file and its mesh lookup
// open once (a map that no node's material holds finds no mesh, and says so
// at every open), and every pixel is the white of a map without a mesh.
TEST(TeskPtexRender, EightThreadsOpenTheFileOnce) {
  TempFolder dir;
  const std::string file = writeFaceFile(dir, "one.ptx", {0.5f});
  const std::string quad = dir.write("quad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
  const std::string scene = dir.write("threads.json",
      R"({"render": {"width": 32, "height": 32, "samples": 2, "output": ")" + dir.file("threads.exr") +
      R"(", "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "HostTexmap", "name": "lonePtex", "params": {"library": "teskptex2011.so", "class": "TeskPtex",
        "set": ["filename=)" + file + R"("]}},
      {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@lonePtex"}},
      {"type": "GeomStaticMesh", "name": "quadMesh", "obj": ")" + quad + R"("},
      {"type": "Node", "name": "quad", "params": {"geometry": "@quadMesh", "material": "@glow"}}]})");
  const RunResult r = runRender(plugins + "-threads 8 " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  size_t opens = 0;
  for (size_t at = r.errors.find("no scene mesh"); at != std::string::npos; at = r.errors.find("no scene mesh", at + 1))
    opens++;
  EXPECT_EQ(opens, 1u) << r.errors;
  EXPECT_NE(r.errors.find("\"lonePtex\""), std::string::npos) << r.errors;
  const Image image = readImage(dir.file("threads.exr"));
  ASSERT_EQ(image.width, 32);
  EXPECT_NEAR(image.pixel(16, 16)[0], 1.0f, 1e-6);
}

// The demo scene: the host map on host nodes (right half) equals TexPtex on
// the same meshes and files (left half) at every pixel.
TEST(TeskPtexRender, TheDemoScenesHalvesAgree) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string source = std::string(TESK_SOURCE_DIR) + "/scenes/hostptex.json";
  for (const char* obj : {"ptexgrid.obj", "ptexquad.obj"})
    std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/scenes/" + obj, dir.file(obj));
  std::string text = editedText(source, {{"\"out/hostptex.png\"", "\"" + dir.file("hostptex.exr") + "\""}});
  for (size_t at; (at = text.find("../../shared/data/ptex/")) != std::string::npos;)
    text.replace(at, 23, std::string(TESK_DATA_DIR) + "/ptex/");
  const std::string scene = dir.write("hostptex.json", text);
  const RunResult r = runRender(plugins + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(dir.file("hostptex.exr"));
  ASSERT_EQ(image.width, 192);
  const int half = image.width / 2;
  double worst = 0;
  int lit = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < half; x++) {
      const float* left = image.pixel(x, y);
      const float* right = image.pixel(x + half, y);
      for (int c = 0; c < 3; c++) worst = std::max(worst, std::fabs(double(left[c]) - right[c]));
      if (left[0] + left[1] + left[2] > 0.5f) lit++;
    }
  EXPECT_LE(worst, 1e-5);
  EXPECT_GT(lit, half * image.height / 4);
}

}  // namespace
