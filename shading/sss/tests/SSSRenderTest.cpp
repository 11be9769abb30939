// The kit through tesk-render, with a test material on it
// (tesk_TestSSSMtl, tests/plugins/): a lit sphere whose pre-pass fills the
// material's SSSLightMap through SSSLightMapSampler. The autosaved map of
// frame 12 holds the direct diffuse light at each sample; the tree that
// mapDone built is the one built here from the saved samples, on 1 thread
// and on 8 alike; the from-file mode reads the frame's file back into that
// tree; a refused or unwritable file says so once.
#include "platform/core/IrradianceMapFile.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/SphereMesh.h"
#include "shading/sss/tests/IlluminationTreeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace TUtils;

namespace {

constexpr float lightPos[3] = {2, 3, 3};
constexpr float lightIntensity = 20;
constexpr int imageSize = 32;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The sphere with the test material (its parameters `mtl`) at frame 12, one omni light.
std::string writeScene(const TempFolder& dir, const std::string& name, const std::string& mtl) {
  const std::string size = std::to_string(imageSize);
  return dir.write(name + ".json", R"({"render": {"width": )" + size + R"(, "height": )" + size +
                                       R"(, "samples": 1, "seed": 3, "frame": 12, "output": )" +
                                       quoted(dir.file(name + ".exr")) + R"(,
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
      )" + sphereMeshPlugin("ball") + R"(,
      {"type": "TestSSSMtl", "name": "skin", "params": {"prepass_rate": 0, )" + mtl + R"(}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@skin"}},
      {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
        "offset": [2, 3, 3]}, "intensity": 20, "shadowRadius": 0}}
    ]})");
}

RunResult render(const std::string& scene, int threads) {
  return runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q -threads " +
                   std::to_string(threads) + " " + scene);
}

std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tree built here from a saved map, as text.
std::string treeOfFile(const std::string& path) {
  DefaultIrradianceMap map;
  EXPECT_EQ(map.load(path.c_str(), 1, 0.0f), 0) << map.lastError();
  IlluminationMap tree;
  tree.build(map, 1.0f);
  return Testing::illuminationTreeText(tree);
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(SSSRenderTest, PrepassSamplesBuildTheTreeOnAnyThreadCount) {
  TempFolder dir;
  struct Run {
    const char* name;
    int threads;
  } runs[] = {{"one", 1}, {"eight", 8}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    const std::string scene =
        writeScene(dir, r.name,
                   R"("prepass_mode": 1, "prepass_fileName": )" + quoted(dir.file(std::string(r.name) + ".trsssmap")) +
                       R"(, "tree_file": )" + quoted(dir.file(std::string(r.name) + ".tree")));
    const RunResult result = render(scene, r.threads);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_TRUE(std::filesystem::exists(dir.file(std::string(r.name) + "0012.trsssmap")))
        << "frame 12's file, the number before the extension";
  }
  const std::string tree = textOf(dir.file("one.tree"));
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree, treeOfFile(dir.file("one0012.trsssmap"))) << "mapDone's tree is the saved samples' tree";
  EXPECT_EQ(tree, textOf(dir.file("eight.tree"))) << "1 and 8 threads build one tree";
  EXPECT_EQ(differingValues(readImage(dir.file("one.exr")), readImage(dir.file("eight.exr"))), 0);

  // Each sample holds the direct diffuse light at its point and normal: 1%
  // beyond the 7-bit mantissa's truncation (below the value by < 1/64).
  std::vector<IrradianceMapSample> samples;
  std::string why;
  ASSERT_TRUE(readIrradianceMapFile(dir.file("one0012.trsssmap").c_str(), samples, why)) << why;
  ASSERT_GT(samples.size(), 200u);
  int lit = 0;
  for (size_t i = 0; i < samples.size(); i++) {
    SCOPED_TRACE(i);
    const IrradianceMapSample& s = samples[i];
    float l[3];
    for (int k = 0; k < 3; k++) l[k] = lightPos[k] - s.position[k];
    const float d2 = dot3(l, l), c = dot3(s.normal, l) / std::sqrt(d2);
    const float want = c > 0 ? lightIntensity * c / d2 : 0.0f;
    const Color got = unpackSharedExponent(s.rgbe);
    for (float e : {got.r, got.g, got.b}) {
      EXPECT_LE(e, want * 1.01f + 1e-6f);
      EXPECT_GE(e, want * (1 - 1.0f / 64) - 0.01f * want - 1e-6f);
    }
    if (want > 0) lit++;
  }
  EXPECT_GT(lit, int(samples.size()) / 2);

  // The from-file mode reads frame 12's file back into the same tree.
  const RunResult loaded = render(writeScene(dir, "loaded",
                                             R"("prepass_mode": 2, "prepass_fileName": )" +
                                                 quoted(dir.file("one.trsssmap")) + R"(, "tree_file": )" +
                                                 quoted(dir.file("loaded.tree"))),
                                  4);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.errors;
  EXPECT_EQ(textOf(dir.file("loaded.tree")), tree);
}

TEST(SSSRenderTest, FilesThatCannotBeReadOrWrittenSaySoOnce) {
  TempFolder dir;
  dir.write("garbage0012.trsssmap", "TRSSSMAP and not much more");
  struct Case {
    const char* label;
    int mode;
    std::string file;
    std::string says;
  } cases[] = {
      {"a refused file", 2, dir.file("garbage.trsssmap"),
       "Unable to read SSS irradiance map file \"" + dir.file("garbage0012.trsssmap") + "\""},
      {"a missing file", 2, dir.file("missing.trsssmap"),
       "Unable to read SSS irradiance map file \"" + dir.file("missing0012.trsssmap") + "\""},
      {"an unwritable folder", 1, dir.file("no/such/a.trsssmap"),
       "Unable to write SSS irradiance map to file \"" + dir.file("no/such/a0012.trsssmap") + "\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string tree = dir.file("case" + std::to_string(n) + ".tree");
    const RunResult r = render(writeScene(dir, "case" + std::to_string(n++),
                                          R"("prepass_mode": )" + std::to_string(c.mode) +
                                              R"(, "prepass_fileName": )" + quoted(c.file) + R"(, "tree_file": )" +
                                              quoted(tree)),
                               2);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(occurrences(r.errors, c.says), 1) << r.errors;
    if (c.mode == 2) {
      EXPECT_EQ(textOf(tree), "") << "the frame gets an empty tree";
    }
  }
}

}  // namespace
