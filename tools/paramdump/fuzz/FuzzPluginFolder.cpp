// Fuzz target of the plug-in folder scan: any bytes as a library file in a
// folder beside a good library; the good one always loads, the bad one is
// refused (or, when it is a loadable library, loads) without a crash.
#include "platform/testing/FuzzInput.h"
#include "tools/paramdump/PluginManager.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// The good library stays mapped for the whole run: unmapping a library that
// carries coverage counters would leave the fuzzer counting into freed pages.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!dlopen(TESK_GOOD_LIBRARY, RTLD_NOW | RTLD_NODELETE)) {
    std::fprintf(stderr, "fuzz_pluginfolder: %s (make build-test builds it)\n", dlerror());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bad = TUtils::writeFuzzInput(data, size, "tesk_fuzz.so");
  const std::filesystem::path folder = std::filesystem::path(bad).parent_path();
  static const bool linked = [&] {
    std::error_code ec;
    std::filesystem::create_symlink(TESK_GOOD_LIBRARY, folder / "tesk_good.so", ec);
    return true;
  }();
  (void)linked;
  auto* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, folder.c_str(), "/tesk_*.so", nullptr, nullptr);
  if (manager->enumLibraries(nullptr) < 2) std::abort();  // the good library must load
  manager->unloadAll(nullptr);
  manager->release();
  return 0;
}
