// The GeomStaticMesh plug-ins of the mesh tests, from the built library
// (tesk_GeomStaticMesh.so in the plug-in folder): the library stays loaded
// for the life of the object; plug-ins are made by name and deleted by
// remove(), or with the object, last made first. One test thread.
#pragma once
#include "framework/base/PluginDesc.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <string>
#include <vector>

class StaticMeshPlugins {
public:
  StaticMeshPlugins() : lib(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticMesh.so") {
    if (lib.ok()) desc = lib.find("GeomStaticMesh");
  }
  ~StaticMeshPlugins() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) desc->deletePlugin(*it);
  }
  StaticMeshPlugins(const StaticMeshPlugins&) = delete;
  StaticMeshPlugins& operator=(const StaticMeshPlugins&) = delete;

  // The library loaded and its GeomStaticMesh class found.
  bool ok() const { return desc != nullptr; }
  // A new plug-in with that name.
  Plugin* make(const char* name) {
    Plugin* p = desc->newPlugin(nullptr);
    p->setPluginName(name);
    made.push_back(p);
    return p;
  }
  // Deletes p now (null is fine).
  void remove(Plugin* p) {
    auto it = std::find(made.begin(), made.end(), p);
    if (it == made.end()) return;
    made.erase(it);
    desc->deletePlugin(p);
  }

  LoadedLibrary lib;
  PluginDesc* desc = nullptr;

private:
  std::vector<Plugin*> made;
};
