// The frame's irradiance pre-pass through tesk-render: a lit sphere whose
// test material (tesk_TestPrepassMtl) owns a pre-pass map and saves it, the
// saved samples checked against the direct light computed here, against
// the rate, across thread counts, loaded back in place of a pre-pass, and
// the owner's calls in order, also when the pre-pass is aborted.
#include "platform/core/IrradianceMapFile.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/SphereMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

using namespace TUtils;

namespace {

constexpr float lightPos[3] = {2, 3, 3};
constexpr float lightIntensity = 20;
constexpr float camPos[3] = {0, 0, 4};
constexpr int imageSize = 48;

// The scene: the sphere with the pre-pass material (its parameters `mtl`),
// a wall behind it with the core's default material, one omni light.
std::string writeScene(const TempFolder& dir, const std::string& name, const std::string& mtl) {
  const std::string output = dir.file(name + ".exr");
  return dir.write(name + ".json", R"({"render": {"width": )" + std::to_string(imageSize) + R"(, "height": )" +
                                       std::to_string(imageSize) + R"(, "samples": 1, "seed": 5, "output": ")" +
                                       output + R"(",
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
      )" + sphereMeshPlugin("ball") + R"(,
      {"type": "TestPrepassMtl", "name": "skin", "params": {)" + mtl + R"(}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@skin"}},
      {"type": "GeomStaticMesh", "name": "wallMesh",
       "params": {"vertices": [[-6, -6, -2], [6, -6, -2], [6, 6, -2], [-6, 6, -2]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "wall", "params": {"geometry": "@wallMesh"}},
      {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
        "offset": [2, 3, 3]}, "intensity": 20, "shadowRadius": 0}}
    ]})");
}

RunResult render(const std::string& scene, int threads) {
  return runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q -threads " +
                   std::to_string(threads) + " " + scene);
}

std::vector<IrradianceMapSample> readMap(const std::string& path) {
  std::vector<IrradianceMapSample> samples;
  std::string why;
  EXPECT_TRUE(readIrradianceMapFile(path.c_str(), samples, why)) << path << ": " << why;
  return samples;
}

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The irradiance of the omni light at a sample (its own point and normal).
float directLight(const IrradianceMapSample& s) {
  float l[3];
  for (int k = 0; k < 3; k++) l[k] = lightPos[k] - s.position[k];
  const float d2 = dot3(l, l), c = dot3(s.normal, l) / std::sqrt(d2);
  return c > 0 ? lightIntensity * c / d2 : 0.0f;
}

TEST(RenderPrepassTest, SamplesFollowTheLightTheViewAndTheRate) {
  TempFolder dir;
  struct Run {
    int rate, threads;
    std::string map;
  } runs[] = {{0, 1, dir.file("rate0-1.trsssmap")}, {0, 8, dir.file("rate0-8.trsssmap")},
              {-1, 2, dir.file("rate-1.trsssmap")}};
  std::vector<std::vector<IrradianceMapSample>> maps;
  for (const Run& r : runs) {
    SCOPED_TRACE(r.map);
    const std::string scene = writeScene(dir, "rate" + std::to_string(r.rate + 1) + "t" + std::to_string(r.threads),
                                         R"("rate": )" + std::to_string(r.rate) + R"(, "save_file": )" + quoted(r.map));
    const RunResult result = render(scene, r.threads);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    maps.push_back(readMap(r.map));
  }
  const auto& full = maps[0];
  ASSERT_EQ(full.size(), maps[1].size());
  EXPECT_EQ(std::memcmp(full.data(), maps[1].data(), full.size() * sizeof(IrradianceMapSample)), 0)
      << "1 and 8 threads take the same samples";
  // The sphere covers about a third of the 48 x 48 pre-pass pixels at rate 0, a quarter of that at -1.
  EXPECT_GT(full.size(), 500u);
  EXPECT_LE(full.size(), size_t(imageSize * imageSize));
  const double ratio = double(full.size()) / double(maps[2].size());
  EXPECT_GT(ratio, 3.5);
  EXPECT_LT(ratio, 4.5);
  int lit = 0;
  for (size_t i = 0; i < full.size(); i++) {
    SCOPED_TRACE(i);
    const IrradianceMapSample& s = full[i];
    // On the sphere (its facets lie within cos(pi / 16) of the unit sphere), on the side the camera sees.
    const float r = std::sqrt(dot3(s.position, s.position));
    EXPECT_GT(r, 0.98f);
    EXPECT_LT(r, 1.0001f);
    float toCamera[3];
    for (int k = 0; k < 3; k++) toCamera[k] = camPos[k] - s.position[k];
    EXPECT_GT(dot3(s.normal, toCamera), 0.0f) << s.position[0] << " " << s.position[1] << " " << s.position[2];
    // The packed colour truncates to 7 bits: below the light by less than 1/64 of it.
    const float want = directLight(s), got = unpackSharedExponent(s.rgbe).r;
    EXPECT_LE(got, want * 1.0001f);
    EXPECT_GE(got, want * (1 - 1.0f / 64) - 1e-6f);
    EXPECT_EQ(unpackSharedExponent(s.rgbe).g, got);
    if (want > 0) lit++;
  }
  EXPECT_GT(lit, int(full.size()) / 2) << "the light's side faces the camera mostly";
}

TEST(RenderPrepassTest, LoadedMapServesTheImageAsTheComputedOne) {
  TempFolder dir;
  const std::string map = dir.file("skin.trsssmap"), trace = dir.file("loaded.trace");
  const RunResult computed =
      render(writeScene(dir, "computed", R"("rate": 0, "radius": 0.15, "save_file": )" + quoted(map)), 2);
  ASSERT_EQ(computed.exitCode, 0) << computed.errors;
  const RunResult loaded = render(
      writeScene(dir, "loaded", R"("rate": 0, "radius": 0.15, "load_file": )" + quoted(map) +
                                    R"(, "trace_file": )" + quoted(trace)),
      3);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.errors;
  const Image a = readImage(dir.file("computed.exr")), b = readImage(dir.file("loaded.exr"));
  EXPECT_EQ(differingValues(a, b), 0);
  const std::vector<std::string> calls = lines(trace);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[1], "load 0 samples " + std::to_string(readMap(map).size()));
  EXPECT_EQ(calls[3].rfind("irradianceMapDone samples " + std::to_string(readMap(map).size()) + " ", 0), 0u)
      << "nothing traced for a loaded map";
  // The sphere's lit side shows: 0.8 / pi of an irradiance near 1.
  const float* lit = a.pixel(imageSize / 2 + 4, imageSize / 2 - 4);
  EXPECT_GT(lit[0], 0.15f);
  EXPECT_LT(lit[0], 0.4f);
}

TEST(RenderPrepassTest, OwnerCallsInOrderAlsoWhenAborted) {
  TempFolder dir;
  const std::string garbage = dir.write("garbage.trsssmap", "TRSSSMAP and not much more");
  struct Case {
    const char* label;
    std::string params;
    bool renders;
    std::vector<std::string> calls;  // the trace's lines, each a prefix
    const char* stderrText;
  } cases[] = {
      {"a frame", R"("rate": -1)", true,
       {"frameBegin", "newIrradianceMap", "irradianceMapDone samples ", "frameEnd",
        "deleteIrradianceMap", "renderEnd"},
       ""},
      {"aborted", R"("rate": 0, "abort_after": 5, "save_file": )" + quoted(dir.file("never.trsssmap")), false,
       {"frameBegin", "newIrradianceMap", "irradianceMapDone samples ", "frameEnd",
        "deleteIrradianceMap", "renderEnd"},
       "aborted during the irradiance pre-pass"},
      {"a refused file", R"("rate": 0, "load_file": )" + quoted(garbage), true,
       {"frameBegin", "load 1 samples 0", "newIrradianceMap", "irradianceMapDone samples 0 ",
        "frameEnd", "deleteIrradianceMap", "renderEnd"},
       "garbage.trsssmap"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string trace = dir.file("calls" + std::to_string(n) + ".trace");
    const RunResult r =
        render(writeScene(dir, "calls" + std::to_string(n++), c.params + R"(, "trace_file": )" + quoted(trace)), 4);
    EXPECT_EQ(r.exitCode == 0, c.renders) << r.errors;
    EXPECT_NE(r.errors.find(c.stderrText), std::string::npos) << r.errors;
    const std::vector<std::string> got = lines(trace);
    ASSERT_EQ(got.size(), c.calls.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].rfind(c.calls[i], 0), 0u) << got[i];
  }
  // The aborted pre-pass: the owner was told, took fewer samples than a whole pass and saved nothing.
  const std::vector<std::string> aborted = lines(dir.file("calls1.trace"));
  ASSERT_GE(aborted.size(), 4u);
  EXPECT_NE(aborted[2].find(" aborted 1 result 1"), std::string::npos) << aborted[2];
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.trsssmap")));
}

}  // namespace
