// bench_render: the bunny scene rendered with one thread and with one thread
// per processor; the one-thread time is the yardstick of the speed-up.
#include "platform/render/RenderLoop.h"
#include "platform/render/SceneFile.h"
#include "platform/render/SceneNode.h"
#include "tools/paramdump/PluginManager.h"

#include <cstdio>
#include <string>

using namespace TUtils;

int main(int argc, char** argv) {
  const std::string scenePath = argc > 1 ? argv[1] : TESK_SOURCE_DIR "/scenes/bunny.json";
  auto* manager = new DefaultPluginManager;
  manager->addSystemDesc(sceneNodeDesc(), nullptr);
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_*.so", nullptr, nullptr);
  int code = 0;
  double seconds[2] = {0, 0};
  int threads[2] = {1, 0};
  for (int k = 0; k < 2 && code == 0; k++) {
    Scene scene;
    std::string error;
    RenderResult result;
    RenderOptions options;
    options.threads = threads[k];
    options.quiet = true;
    if (!loadScene(scenePath, *manager, scene, error) || !renderScene(scene, options, result, error)) {
      std::fprintf(stderr, "bench_render: %s\n", error.c_str());
      code = 1;
      break;
    }
    seconds[k] = result.seconds;
    threads[k] = result.threads;
    std::printf("render %s %dx%d, %d samples, %2d thread(s): %8.3f s\n", scenePath.c_str(), result.image.width,
                result.image.height, result.samples, result.threads, result.seconds);
  }
  if (code == 0)
    std::printf("render speed-up with %d threads: %.2fx (1 thread / %d threads)\n", threads[1],
                seconds[0] / seconds[1], threads[1]);
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->removeSystemDesc(sceneNodeDesc(), nullptr);
  manager->release();
  return code;
}
