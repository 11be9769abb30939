// Fuzz target of the scene reader: any bytes as a scene file, read with the
// plug-in libraries of the fuzz build (every one the seed scenes use), load
// or are refused with a message naming the file; a refused scene keeps no
// plug-in.
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/FuzzInput.h"
#include "tools/paramdump/PluginManager.h"

#include <cstdio>
#include <cstdlib>

using namespace TUtils;

namespace {
DefaultPluginManager* manager = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The demo's folders: the seed scenes use test plug-ins too.
  manager = openScenePlugins(TESK_FUZZ_PLUGIN_DIR ";" TESK_FUZZ_TEST_PLUGIN_DIR);
  if (manager->enumLibraries(nullptr) <= 1) {  // no plug-ins: the target would test nothing
    std::fprintf(stderr, "fuzz_scene: no plug-in libraries in %s (make build-test builds them)\n",
                 TESK_FUZZ_PLUGIN_DIR ";" TESK_FUZZ_TEST_PLUGIN_DIR);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput(data, size, "scene.json");
  Scene scene;
  std::string error;
  if (!loadScene(path, *manager, scene, error)) {
    if (error.rfind(path, 0) != 0 || !scene.plugins.empty()) std::abort();
    if (manager->enumPlugins(nullptr) != 0) std::abort();
  }
  return 0;
}
