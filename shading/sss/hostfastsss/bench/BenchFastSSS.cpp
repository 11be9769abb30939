// bench_fastsss: the host material TeskFastSSS through tesk-render on a lit
// sphere (128 x 128, 2 samples, 4 threads): the cost per camera-ray shading
// point of its Naive estimator (subdivs 8: 64 rays a point) and of its Fast
// estimator (the two pre-passes included), each beside the renderer plug-in
// BRDFSSS2Complex on the same sphere in the same run, as ratios; the render
// without the sphere in view is taken off every time.
#include "platform/testing/BenchProcess.h"
#include "platform/testing/SphereMesh.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace TUtils;

namespace {

constexpr int renderSize = 128, renderSamples = 2;
// The share of the camera samples that hit the sphere (radius 1 at distance 4, fov 34).
constexpr double sphereCover = 0.56;

std::string sphereScene(const std::string& path, const std::string& material, bool inView) {
  const std::string n = std::to_string(renderSize);
  std::ofstream(path) << R"({"render": {"width": )" + n + R"(, "height": )" + n + R"(, "samples": )" +
                             std::to_string(renderSamples) + R"(, "seed": 1, "output": ")" + path + R"(.exr",
      "camera": {"position": [0, 0, 4], "target": [0, 0, )" + (inView ? "0" : "8") + R"(], "up": [0, 1, 0], "fov": 34}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      )" + sphereMeshPlugin("ball", 64, 32) + ",\n      " + material + R"(,
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@m"}},
      {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
        "offset": [2, 3, 3]}, "intensity": 20, "shadowRadius": 0}}]})";
  return path;
}

// Best of three runs on 4 threads, in seconds (< 0: failed).
double renderSeconds(const std::string& scene) {
  double best = -1;
  for (int i = 0; i < 3; i++) {
    const double t = runTimed({std::string(TESK_BIN_DIR) + "/tesk-render", "-q", "-threads", "4", "-plugindir",
                               std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR, scene});
    if (t < 0) return t;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  const std::string dir = "/tmp/bench_fastsss." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string host = R"({"type": "HostMtl", "name": "m", "params": {"library": "teskfastsss2011.so",
    "class": "TeskFastSSS", "set": ["shallow_radius=0.15", "deep_radius=0.3", "prepass_rate=0", )";
  struct Case {
    const char* label;
    std::string material;
  } cases[] = {
      {"BRDFSSS2Complex (yardstick)", R"({"type": "BRDFSSS2Complex", "name": "m", "params": {
        "sub_surface_color": [0.8, 0.6, 0.5], "scatter_radius": [0.3, 0.2, 0.1], "scatter_radius_mult": 1,
        "specular_amount": 0, "single_scatter": 1, "prepass_rate": 0}})"},
      {"TeskFastSSS Naive, subdivs 8", host + R"("algorithm=0", "subdivs=8"]}})"},
      {"TeskFastSSS Fast", host + R"("algorithm=1"]}})"},
  };
  const double points = double(renderSize) * renderSize * renderSamples * sphereCover;
  const double away = renderSeconds(sphereScene(dir + "/away.json", cases[0].material, false));
  std::printf("bench_fastsss: TeskFastSSS through tesk-render, %dx%d, %d samples, 4 threads, about %.0f shading"
              " points (the render without the sphere in view, %.3f s, taken off)\n",
              renderSize, renderSize, renderSamples, points, away);
  double yardstick = 0;
  int index = 0;
  for (const Case& c : cases) {
    const double t = renderSeconds(sphereScene(dir + "/scene" + std::to_string(index++) + ".json", c.material, true));
    if (t < 0 || away < 0) {
      std::printf("  %-34s render failed\n", c.label);
      continue;
    }
    const double perPoint = (t - away) / points;
    if (yardstick == 0) yardstick = perPoint;
    std::printf("  %-34s %8.3f us/point  %7.2fx the yardstick\n", c.label, 1e6 * perPoint,
                yardstick > 0 ? perPoint / yardstick : 0.0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
