// The relight's shading queries on the refined Stanford bunny (a bake of
// mode 1, S = 8, per vertex, refined over two levels) through the built
// library: camera samples per second of a 1-thread render whose every hit
// is answered by the relight's colour query B, beside the same render's hits
// shaded by the project's diffuse path (TestBSDFMtl under one
// MayaLightDirect, its light sample and shadow ray), in the same run. Both
// count the image's regions alone (the ray server's build and the bake not).
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace TUtils {

namespace {

constexpr int benchSize = 128;
constexpr int benchSamples = 4;

std::string bunnyScene(const std::string& bunny, const std::string& more) {
  return R"({"render": {"width": )" + std::to_string(benchSize) + R"(, "height": )" + std::to_string(benchSize) +
         R"(, "samples": )" + std::to_string(benchSamples) + R"(, "output": "unused.exr",
    "camera": {"position": [-0.02, 0.11, 0.6], "target": [-0.02, 0.1, 0], "up": [0, 1, 0], "fov": 20}},
  "plugins": [
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
    {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": ")" + bunny + R"("},
    {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh", "material": "@white", "user_attributes": "nodeID=1"}},
    {"type": "MayaLightDirect", "name": "light", "params": {"color": [1, 1, 1],
      "transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 0, 0]}}})" + more + "]}";
}

// The render's camera samples per second on one thread (regions alone), or 0.
double samplesPerSecond(DefaultPluginManager& manager, const std::string& path) {
  Scene scene;
  std::string error;
  RenderOptions options;
  options.quiet = true;
  options.threads = 1;
  RenderResult result;
  if (!loadScene(path, manager, scene, error) || !renderScene(scene, options, result, error)) {
    std::fprintf(stderr, "bench_sh: %s\n", error.c_str());
    return 0;
  }
  // A picture without a lit pixel (a relight that bound nothing) times nothing worth a figure.
  bool lit = false;
  for (size_t i = 0; i < result.image.rgba.size() && !lit; i += 4) lit = result.image.rgba[i] > 0;
  if (!lit) std::fprintf(stderr, "bench_sh: %s has no lit pixel\n", path.c_str());
  return lit && result.regionSeconds > 0 ? double(benchSize) * benchSize * benchSamples / result.regionSeconds : 0;
}

}  // namespace

// Prints the figures; false when a render fails.
bool benchRelight() {
  const std::string bunny = std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  TempFolder dir;
  const std::string bake = dir.file("bake.json"), relit = dir.file("relit.json"), diffuse = dir.file("diffuse.json");
  std::ofstream(bake) << bunnyScene(bunny, R"(,
    {"type": "SphericalHarmonicsExporter", "name": "bake", "params": {"mode": 1, "subdivs": 8, "ray_bias": 0.0001,
      "adaptive_on": true, "adaptive_thresh": 0.05, "adaptive_depth": 2, "adaptive_edge": 0.002,
      "file_format": 1, "file_name": ")" + dir.file("bunny") + R"("}})");
  std::ofstream(relit) << bunnyScene(bunny, R"(,
    {"type": "SettingsEnvironment", "name": "sky", "params": {"gi_color": [0.5, 0.6, 0.8]}},
    {"type": "SphericalHarmonicsRenderer", "name": "relight", "params": {"file_name": ")" + dir.file("bunny.trsh") + R"("}})");
  std::ofstream(diffuse) << bunnyScene(bunny, "");
  DefaultPluginManager* manager = openScenePlugins(TESK_PLUGIN_DIR);
  loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
  bool ok;
  {  // the scene goes before its plug-ins' libraries
    Scene bakeScene;
    std::string error;
    RenderOptions options;
    options.quiet = true;
    RenderResult baked;
    ok = loadScene(bake, *manager, bakeScene, error) && renderScene(bakeScene, options, baked, error);
    if (!ok) std::fprintf(stderr, "bench_sh: %s\n", error.c_str());
  }
  const double ours = ok ? samplesPerSecond(*manager, relit) : 0;
  const double theirs = ok ? samplesPerSecond(*manager, diffuse) : 0;
  std::printf("%-44s %8.3f Msamples/s      %-34s %8.3f Msamples/s      rate ratio %.3f\n",
              "SH relight shade, refined bunny, 1 thread", ours * 1e-6, "TestBSDFMtl + MayaLightDirect", theirs * 1e-6,
              theirs > 0 ? ours / theirs : 0.0);
  closeScenePlugins(manager);
  return ok && ours > 0;
}

}  // namespace TUtils
