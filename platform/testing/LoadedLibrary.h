// Test helper: a plug-in library opened with dlopen for the life of the object.
#pragma once
#include "framework/base/PluginDesc.h"

#include <dlfcn.h>
#include <string>
#include <vector>

class LoadedLibrary {
public:
  explicit LoadedLibrary(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle) dlclose(handle);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool ok() const { return handle != nullptr; }
  PluginLibDesc* libDesc() const {
    auto fn = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(handle, "getLibDesc"));
    return fn ? fn() : nullptr;
  }
  // The descriptor with that type name, or null.
  PluginDesc* find(const char* name) const;

private:
  void* handle;
};

inline PluginDesc* LoadedLibrary::find(const char* name) const {
  struct Finder : EnumPluginDescCallback {
    const char* name;
    PluginDesc* found = nullptr;
    int onDesc(PluginDesc* desc) override {
      if (!found && std::string(desc->getName()) == name) found = desc;
      return 1;
    }
  } finder;
  finder.name = name;
  if (PluginLibDesc* lib = libDesc()) lib->enumPluginDescs(&finder);
  return finder.found;
}

// An enumerator that keeps the descriptors handed to it, in order; with
// stopAt n it answers 0 at the n-th call (1-based), so that a walk which
// honours the answer stops there.
struct CollectingEnumerator : EnumPluginDescCallback {
  std::vector<PluginDesc*> descs;
  int stopAt = -1;
  int onDesc(PluginDesc* d) override {
    descs.push_back(d);
    return int(descs.size()) == stopAt ? 0 : 1;
  }
};

inline std::string testPluginPath(const char* name) { return std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_" + name + ".so"; }
