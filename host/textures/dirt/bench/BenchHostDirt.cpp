// What the host dirt map costs beside the renderer's own dirt texture: one
// occlusion scene (a floor beside a wall, 16 subdivs a point) rendered by
// tesk-render with TeskDirt through HostTexmap on a host scene, and with
// TexDirt on the same meshes and transforms, in the same run; the best of
// three wall times each and their ratio.
//
//   bench_hostdirt
#include "platform/testing/BenchProcess.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// One mesh file serves as floor and wall in both scenes, so the two renders trace the same
// geometry.
const std::string quad = std::string(TESK_SOURCE_DIR) + "/scenes/quad4.obj";
// Both scenes splice in these same transform strings, so a change of placement reaches both
// renders alike.
const char* const floorTM = R"({"matrix": [[3, 0, 0], [0, 0, -3], [0, 1, 0]], "offset": [3, 0, 0]})";
const char* const wallTM = R"({"matrix": [[0, 0, -50], [0, 0.5, 0], [1, 0, 0]], "offset": [0, 0.5, 0]})";

// Leaves the plugins array open after a trailing comma: the caller must append a plugin named
// dirt, which "@dirt" refers to, then close the array and the object.
std::string header(const std::string& out) {
  return R"({"render": {"width": 160, "height": 120, "samples": 1, "jitter": false, "output": ")" + out +
         R"(", "camera": {"position": [1.05, 3, 0], "target": [1.05, 0, 0], "up": [0, 0, -1], "fov": 50}},
  "plugins": [{"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@dirt"}},)";
}

std::string hostScene(const std::string& out) {
  return header(out) + R"(
    {"type": "HostTexmap", "name": "dirt", "params": {"library": "teskdirt2011.so", "class": "TeskDirt",
      "set": ["subdivs=16", "radius=1000"]}}],
  "host_nodes": [{"name": "floor", "obj": ")" + quad + R"(", "material": "@glow", "transform": )" + floorTM + R"(},
                 {"name": "wall", "obj": ")" + quad + R"(", "transform": )" + wallTM + "}]}";
}

// Both nodes refer to the one mesh through "@quad"; the wall has no material, as in the host
// scene.
std::string standaloneScene(const std::string& out) {
  return header(out) + R"(
    {"type": "TexDirt", "name": "dirt", "params": {"subdivs": 16, "radius": 1000, "distribution": 1}},
    {"type": "GeomStaticMesh", "name": "quad", "obj": ")" + quad + R"("},
    {"type": "Node", "name": "floor", "params": {"geometry": "@quad", "material": "@glow", "transform": )" + floorTM + R"(}},
    {"type": "Node", "name": "wall", "params": {"geometry": "@quad", "transform": )" + wallTM + "}}]}";
}

// Takes the minimum because other load on the machine can only add time to a run. The first failed
// run ends the series with -1, which no wall time can be.
double bestOfThree(const std::string& scene) {
  const std::vector<std::string> argv = {std::string(TESK_BIN_DIR) + "/tesk-render", "-q", "-plugindir",
                                         std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR, scene};
  double best = 1e30;
  for (int i = 0; i < 3; i++) {
    const double t = runTimed(argv);
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_hostdirt";
  std::filesystem::create_directories(dir);
  const std::string host = (dir / "host.json").string(), standalone = (dir / "standalone.json").string();
  // The temporary streams close at the end of their statements, so both files are complete before
  // a render reads them.
  std::ofstream(host) << hostScene((dir / "host.exr").string());
  std::ofstream(standalone) << standaloneScene((dir / "standalone.exr").string());
  const double th = bestOfThree(host), ts = bestOfThree(standalone);
  // The folder goes before the results are checked, so a failed render leaves it behind no more
  // than a good one.
  std::filesystem::remove_all(dir);
  if (th < 0 || ts < 0) {
    std::fprintf(stderr, "bench_hostdirt: a render failed\n");
    return 1;
  }
  // These figures are typed in, not derived: 160x120 repeats header() and 256 is 16 subdivs
  // squared, so a change there must be made here too.
  std::printf("bench_hostdirt: occlusion scene 160x120, 256 rays a point\n");
  std::printf("  TeskDirt (host map)      %8.3f s\n  TexDirt (yardstick)      %8.3f s\n  ratio host / standalone  %8.3f\n",
              th, ts, th / ts);
  return 0;
}
