// bench_render: the bunny scene rendered with one thread and with one thread
// per processor (the one-thread time is the yardstick of the speed-up), and
// with all threads through a Mitchell-Netravali filter of size 4 beside a
// box filter of size 1 (the box is the yardstick of the wider filter's cost).
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/render/RenderLoop.h"
#include "platform/render/SceneFile.h"
#include "platform/render/SceneNode.h"
#include "tools/paramdump/PluginManager.h"

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

// Renders the scene, with a filter plug-in of `filter` and `size` added
// when `filter` is given; false after printing why not.
bool renderOnce(PluginManager& manager, const std::string& path, int threads, const char* filter, float size,
                RenderResult& result) {
  Scene scene;
  std::string error;
  bool ok = loadScene(path, manager, scene, error);
  if (ok && filter) {
    Plugin* p = manager.newPluginByName(filter, nullptr, 0);
    if (!p) {
      error = std::string("no plug-in class ") + filter;
      ok = false;
    } else {
      scene.plugins.push_back(ScenePlugin{filter, "filter", p});
      static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))
          ->setParameter(new TeskPluginParameter("size", TeskParamValue::ofFloat(size)));
    }
  }
  RenderOptions options;
  options.threads = threads;
  options.quiet = true;
  if (ok) ok = renderScene(scene, options, result, error);
  if (!ok) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return false;
  }
  std::printf("render %s %dx%d, %d samples, %2d thread(s)%s%s: %8.3f s\n", path.c_str(), result.image.width,
              result.image.height, result.samples, result.threads, filter ? ", " : "", filter ? filter : "",
              result.seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenePath = argc > 1 ? argv[1] : TESK_SOURCE_DIR "/scenes/bunny.json";
  auto* manager = new DefaultPluginManager;
  manager->addSystemDesc(sceneNodeDesc(), nullptr);
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_*.so", nullptr, nullptr);
  RenderResult one, all, box, mitnet;
  int code = 1;
  if (renderOnce(*manager, scenePath, 1, nullptr, 0, one) && renderOnce(*manager, scenePath, 0, nullptr, 0, all)) {
    std::printf("render speed-up with %d threads: %.2fx (1 thread / %d threads)\n", all.threads,
                one.seconds / all.seconds, all.threads);
    if (renderOnce(*manager, scenePath, 0, "FilterBox", 1, box) &&
        renderOnce(*manager, scenePath, 0, "FilterMitNet", 4, mitnet)) {
      std::printf("render with FilterMitNet size 4: %.2fx the time with FilterBox size 1\n",
                  mitnet.seconds / box.seconds);
      code = 0;
    }
  }
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->removeSystemDesc(sceneNodeDesc(), nullptr);
  manager->release();
  return code;
}
