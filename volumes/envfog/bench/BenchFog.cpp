// bench_fog: tesk-render of the bunny on its ground without fog (the
// yardstick), then in homogeneous ground fog and in marched fog (a constant
// density texture, subdivs 1 and 8), in the same run; each time beside its
// ratio to the yardstick.
#include "platform/testing/BenchProcess.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace TUtils;

namespace {

// Shared by all cases. writeScene replaces the TESK_DATA token and closes the plugin list, which
// is left open here.
const char* const scenePlugins = R"(
    {"type": "BRDFTeskMtl", "name": "grey", "params": {"diffuse": [0.6, 0.6, 0.6]}},
    {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": "TESK_DATA/meshes/stanford-bunny.obj"},
    {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh", "material": "@grey"}},
    {"type": "GeomStaticMesh", "name": "groundMesh",
     "params": {"vertices": [[-2, 0.0334, -2], [2, 0.0334, -2], [2, 0.0334, 2], [-2, 0.0334, 2]],
                "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@grey"}})";

// The scene with `fog` (the fog's parameters, or null for none) written to path.
std::string writeScene(const std::string& path, const char* fog) {
  // The image goes beside the scene file, so removing the directory at the end removes both.
  std::string text = std::string(R"({"render": {"width": 320, "height": 240, "samples": 4, "seed": 1, "output": ")") +
                     path + R"(.exr",
    "camera": {"position": [-0.04, 0.17, 0.40], "target": [-0.02, 0.09, 0.0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.8, 0.85, 1.0])" +
                     (fog ? R"(, "environment_volume": ["@fog"])" : "") + "}}," + scenePlugins;
  // The sky refers to @fog under the same condition, so the reference and this entry appear
  // together or not at all.
  if (fog) text += std::string(",\n    {\"type\": \"EnvironmentFog\", \"name\": \"fog\", \"params\": {") + fog + "}}";
  text += "\n  ]}\n";
  // The search restarts at the beginning each time, so the directory put in must not itself
  // contain the token, or the loop would not end.
  for (size_t at = text.find("TESK_DATA"); at != std::string::npos; at = text.find("TESK_DATA"))
    text.replace(at, 9, TESK_DATA_DIR);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the renderer opens it.
  std::ofstream(path) << text;
  return path;
}

}  // namespace

int main() {
  const std::string dir = "/tmp/bench_fog." + std::to_string(getpid());
  // mkdir fails if the directory exists, so the removal at the end only ever deletes what this run
  // created.
  if (mkdir(dir.c_str(), 0700) != 0) return 1;
  // The case without fog must stay first, since later ratios divide by its time. The two marched
  // cases differ only in subdivs, so comparing them shows the cost of that setting alone.
  struct Case {
    const char* label;
    const char* fog;
  } cases[] = {
      {"no fog (yardstick)", nullptr},
      {"homogeneous fog", R"("emission": [0.75, 0.78, 0.85], "distance": 0.08, "yup": true, "height": 0.07)"},
      {"marched fog, subdivs 1",
       R"("emission": [0.75, 0.78, 0.85], "distance": 0.08, "yup": true, "height": 0.07, "density_tex": 1, "subdivs": 1, "step_size": 0.01)"},
      {"marched fog, subdivs 8",
       R"("emission": [0.75, 0.78, 0.85], "distance": 0.08, "yup": true, "height": 0.07, "density_tex": 1, "subdivs": 8, "step_size": 0.01)"},
  };
  double yardstick = 0;
  std::printf("bench_fog: tesk-render, 320x240, 4 samples, 4 threads\n");
  int index = 0;
  for (const Case& c : cases) {
    const std::string scene = writeScene(dir + "/scene" + std::to_string(index++) + ".json", c.fog);
    // The thread count, like the size and samples in writeScene, is repeated in the heading
    // printed above and has to match it.
    const double t = runTimed({std::string(TESK_BIN_DIR) + "/tesk-render", "-q", "-threads", "4", "-plugindir",
                               TESK_PLUGIN_DIR, scene});
    // A negative time marks a failed render. If that was the yardstick, the remaining cases still
    // run and print a ratio of 0.00.
    if (t < 0) {
      std::printf("  %-26s render failed\n", c.label);
      continue;
    }
    if (!c.fog) yardstick = t;
    std::printf("  %-26s %7.3f s  %6.2fx the yardstick\n", c.label, t, yardstick > 0 ? t / yardstick : 0.0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
