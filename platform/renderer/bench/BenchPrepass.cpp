// bench_prepass: the irradiance pre-pass of a lit sphere whose test
// material (tesk_TestPrepassMtl) owns a pre-pass map, rendered in this
// process on one thread at 128 x 128, one sample a pixel. Two figures, each
// beside its yardstick of the same run:
// - ns per pre-pass ray (a camera ray whose hit takes one sample into the
//   map) beside ns per camera sample of the image of the same scene;
// - ns per camera sample of the image when its hits look the map up over a
//   radius beside the same image whose hits call the sampler instead (radius
//   0: one direct-light estimate with its shadow ray per shading point).
//   Both carry the same camera rays; the difference is the look-up's.
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"
#include "tools/paramdump/StderrLog.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

constexpr int size = 128;

std::string sceneText(float radius) {
  const int slices = 48, stacks = 24;
  std::ostringstream v, f;
  for (int j = 0; j <= stacks; j++)
    for (int i = 0; i < slices; i++) {
      const double th = std::numbers::pi * j / stacks, ph = 2 * std::numbers::pi * i / slices;
      v << (j || i ? ", " : "") << "[" << std::sin(th) * std::cos(ph) << ", " << std::cos(th) << ", "
        << std::sin(th) * std::sin(ph) << "]";
    }
  for (int j = 0; j < stacks; j++)
    for (int i = 0; i < slices; i++) {
      const int a = j * slices + i, b = j * slices + (i + 1) % slices, c = a + slices, d = b + slices;
      f << (j || i ? ", " : "") << a << ", " << b << ", " << d << ", " << a << ", " << d << ", " << c;
    }
  return R"({"render": {"width": )" + std::to_string(size) + R"(, "height": )" + std::to_string(size) +
         R"(, "samples": 1, "seed": 5, "output": "/dev/null.exr",
      "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 45}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
      {"type": "GeomStaticMesh", "name": "ball", "params": {"vertices": [)" + v.str() + "], \"faces\": [" + f.str() +
         R"(]}},
      {"type": "TestPrepassMtl", "name": "skin", "params": {"rate": 0, "radius": )" + std::to_string(radius) + R"(}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@skin"}},
      {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
        "offset": [2, 3, 3]}, "intensity": 20, "shadowRadius": 0}}
    ]})";
}

struct Timing {
  double prepassNsPerRay = 0, imageNsPerSample = 0;
};

bool render(DefaultPluginManager& manager, const TempFolder& dir, float radius, Timing& t) {
  const std::string path = dir.write("prepass.json", sceneText(radius));
  Scene scene;
  RenderOptions options;
  options.threads = 1;
  options.quiet = true;
  RenderResult result;
  std::string error;
  if (!loadScene(path, manager, scene, error) || !renderScene(scene, options, result, error)) {
    std::fprintf(stderr, "bench_prepass: %s\n", error.c_str());
    return false;
  }
  t.prepassNsPerRay = result.prepassRays > 0 ? 1e9 * result.prepassSeconds / double(result.prepassRays) : 0;
  t.imageNsPerSample = 1e9 * result.regionSeconds / double(size * size * result.samples);
  return true;
}

}  // namespace

int main() {
  StderrLog log("bench_prepass");
  const std::string dirs = std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR;
  DefaultPluginManager* manager = openScenePlugins(dirs.c_str(), "/tesk_*.so", &log);
  log.close();
  TempFolder dir;
  Timing lookUps, sampled;
  // The best of three runs of each.
  auto best = [](Timing& keep, const Timing& t, bool first) {
    if (first || t.prepassNsPerRay < keep.prepassNsPerRay) keep.prepassNsPerRay = t.prepassNsPerRay;
    if (first || t.imageNsPerSample < keep.imageNsPerSample) keep.imageNsPerSample = t.imageNsPerSample;
  };
  for (int run = 0; run < 3; run++) {
    Timing a, b;
    if (!render(*manager, dir, 0.08f, a) || !render(*manager, dir, 0.0f, b)) return 1;
    best(lookUps, a, run == 0);
    best(sampled, b, run == 0);
  }
  std::printf("bench_prepass (%dx%d, 1 thread)\n", size, size);
  std::printf("  pre-pass ray %8.0f ns   image camera sample %8.0f ns   ratio %.2f\n", lookUps.prepassNsPerRay,
              sampled.imageNsPerSample, lookUps.prepassNsPerRay / sampled.imageNsPerSample);
  std::printf("  sample with radius look-up %8.0f ns   with a sampler call %8.0f ns   ratio %.2f\n",
              lookUps.imageNsPerSample, sampled.imageNsPerSample, lookUps.imageNsPerSample / sampled.imageNsPerSample);
  return 0;
}
