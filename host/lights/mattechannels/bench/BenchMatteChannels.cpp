// What the multi-matte element costs a render: a 10 x 10 grid of host quads
// (flat lights) rendered by tesk-render without render elements (the
// yardstick), with the element at its defaults, and with an include list
// of 1, 10 and 100 of the nodes on each of its three channels, in the same
// run; the best of five wall times each and their ratios to the yardstick.
//
//   bench_mattechannels
#include "platform/testing/BenchProcess.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

constexpr int kGrid = 10;

// Builds the scene as JSON text. Without the element the plugin list holds just the material; a
// listLength of 0 gives the element an empty props list.
std::string scene(const std::string& out, bool element, int listLength) {
  const std::string quad = std::string(TESK_SOURCE_DIR) + "/scenes/quad4.obj";
  std::string s = R"({"render": {"width": 512, "height": 512, "samples": 8, "output": ")" + out +
                  R"(", "camera": {"position": [0, 0, 12], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 45}},
  "plugins": [{"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": [0.8, 0.7, 0.6]}})";
  if (element) {
    std::string list;
    // Uses the node names of host_nodes below: a length of 3 gives n0,n1,n2. Lengths up to kGrid *
    // kGrid name nodes that exist.
    for (int i = 0; i < listLength; i++) list += (i ? "," : "") + std::string("n") + std::to_string(i);
    std::string props;
    if (listLength > 0)
      for (const char* p : {"redList=", "greenList=", "blueList="}) props += (props.empty() ? "\"" : ", \"") + (p + list) + "\"";
    s += R"(,
    {"type": "HostRenderElement", "name": "mattes", "params": {"library": "mattechannels2011.so",
      "class": "MultiMatteElement", "set": ["R_gbufIDOn=false"], "props": [)" + props + "]}}";
  }
  s += "],\n  \"host_nodes\": [";
  for (int i = 0; i < kGrid * kGrid; i++) {
    // Centres the grid on the camera's axis: node 0 lies at (-4.5, -4.5), node 37 at (2.5, -1.5)
    // and node 99 at (4.5, 4.5).
    const double x = (i % kGrid - 4.5) * 1.0, y = (i / kGrid - 4.5) * 1.0;
    s += std::string(i ? ",\n" : "") + R"(    {"name": "n)" + std::to_string(i) + R"(", "obj": ")" + quad +
         R"(", "material": "@glow", "object_id": )" + std::to_string(i % 4) +
         R"(, "transform": {"matrix": [[0.45, 0, 0], [0, 0.45, 0], [0, 0, 1]], "offset": [)" + std::to_string(x) + ", " +
         std::to_string(y) + ", 0]}}";
  }
  return s + "]}\n";
}

// Times the whole renderer process, scene loading included, and keeps the shortest run, the one
// least disturbed by other work on the machine. One failed run ends the series with -1.
double bestOfFive(const std::string& path) {
  // A single thread, so the ratios compare the work done and not how well it spreads over cores.
  const std::vector<std::string> argv = {std::string(TESK_BIN_DIR) + "/tesk-render", "-q", "-threads", "1",
                                         "-plugindir", std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR, path};
  double best = 1e30;
  for (int i = 0; i < 5; i++) {
    const double t = runTimed(argv);
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_mattechannels";
  std::filesystem::create_directories(dir);
  // The first entry is the divisor of every ratio printed below, so the yardstick has to stay
  // first.
  struct Run {
    const char* label;
    bool element;
    int list;
    double seconds = 0;
  } runs[] = {{"no render element (yardstick)", false, 0},
              {"multi-matte, defaults", true, 0},
              {"multi-matte, lists of 1", true, 1},
              {"multi-matte, lists of 10", true, 10},
              {"multi-matte, lists of 100", true, 100}};
  for (Run& r : runs) {
    // The e keeps the yardstick's 0.json apart from 0e.json, the element without lists.
    const std::string path = (dir / (std::to_string(r.list) + (r.element ? "e" : "") + ".json")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the renderer process opens it.
    std::ofstream(path) << scene((dir / "out.exr").string(), r.element, r.list);
    r.seconds = bestOfFive(path);
    if (r.seconds < 0) {
      std::fprintf(stderr, "bench_mattechannels: a render failed (%s)\n", r.label);
      // This path returns before the removal after the loop, so it clears the folder itself.
      std::filesystem::remove_all(dir);
      return 1;
    }
  }
  std::filesystem::remove_all(dir);
  std::printf("bench_mattechannels: 100 host quads, 512x512, 8 samples, 1 thread\n");
  for (const Run& r : runs)
    std::printf("  %-32s %8.3f s   ratio to the yardstick %6.3f\n", r.label, r.seconds, r.seconds / runs[0].seconds);
  return 0;
}
