/*
 * Turns the library and class names of a host scene into loaded host classes, through one loader
 * shared by the process. A library name is resolved to a canonical path, and that path is the key
 * of a table of earlier attempts. Just the first attempt reaches the loader; later ones reuse the
 * recorded outcome. The start-up folder's libraries enter the same table, so both loading
 * functions hold the lock while they work on it.
 */
#include "platform/renderer/SceneHostLibraries.h"

#include "platform/core/AssetPath.h"
#include "platform/host/HostPluginManager.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace TUtils {

namespace {

struct SceneHostLibraries {
  HostPluginManager manager;
  std::map<std::string, std::string> tried;  // canonical path -> why it did not load ("" when it did)
  std::mutex lock;
  bool startedUp = false;
};

SceneHostLibraries& sceneHostLibraries() {
  // Allocated once and not deleted, so no static destructor takes the loader and its registered
  // classes away at exit.
  static auto* libraries = new SceneHostLibraries;
  return *libraries;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

const HostClass* sceneHostClass(const std::string& name, const std::string& cls, std::string& param,
                                std::string& why) {
  param = "library";
  if (name.empty()) {
    why = "no host library is given";
    return nullptr;
  }
  std::vector<char> path(name.begin(), name.end());
  // The buffer is writable and read back after the check, hence the spare room; its zeros also end
  // the name.
  path.resize(name.size() + 4096, 0);
  std::string found;
  if (checkAssetPath(path.data(), int(path.size()), nullptr)) found = path.data();
  for (const char* folder : {"hostplugins", "testplugins/host"})
    if (found.empty() && std::filesystem::path(name).is_relative()) {
      // Tried just while nothing is found, so a file in hostplugins wins over one of the same name
      // in testplugins/host.
      const std::string beside = (std::filesystem::path(folderBesideProgram(folder)) / name).string();
      if (std::filesystem::is_regular_file(beside)) found = beside;
    }
  if (found.empty()) {
    why = "no host library " + quoted(name) + " beside the scene or in the host plug-in folders";
    return nullptr;
  }
  std::error_code ec;
  // Two spellings of one file must give one key, or it would be loaded twice.
  std::string file = std::filesystem::canonical(found, ec).string();
  if (ec) file = found;
  SceneHostLibraries& libs = sceneHostLibraries();
  std::lock_guard<std::mutex> hold(libs.lock);
  // emplace leaves an existing entry alone: a library that failed is answered with its stored
  // reason, not tried again.
  auto [entry, first] = libs.tried.emplace(file, "");
  if (first) {
    std::ostringstream log;
    if (!libs.manager.loadLibrary(file, log)) {
      entry->second = log.str();
      while (!entry->second.empty() && entry->second.back() == '\n') entry->second.pop_back();
      // An empty reason means success in this table, so a silent failure needs a text.
      if (entry->second.empty()) entry->second = file + ": the host refused the library";
    }
  }
  if (!entry->second.empty()) {
    why = entry->second;
    return nullptr;
  }
  param = "class";
  const HostClass* c = libs.manager.registry().find(cls.c_str());
  if (!c) why = "no host class " + quoted(cls) + " is loaded";
  return c;
}

std::string loadStartupHostLibraries() {
  SceneHostLibraries& libs = sceneHostLibraries();
  std::lock_guard<std::mutex> hold(libs.lock);
  // Later calls return empty even when the first one reported failures.
  if (libs.startedUp) return "";
  libs.startedUp = true;
  std::ostringstream log;
  libs.manager.loadStartupLibraries(folderBesideProgram("hostplugins"), log);
  // A scene that names one of them later finds it loaded.
  for (const HostPluginManager::Library& l : libs.manager.libraries()) {
    std::error_code ec;
    const std::string file = std::filesystem::canonical(l.path, ec).string();
    libs.tried.emplace(ec ? l.path : file, "");
  }
  return log.str();
}

const HostClassRegistry& sceneHostClasses() { return sceneHostLibraries().manager.registry(); }

Animatable* SceneObjectMaker::make(const std::string& library, const std::string& cls, std::string& why) {
  std::string param;
  const HostClass* c = sceneHostClass(library, cls, param, why);
  if (!c) return nullptr;
  Animatable* made = c->desc->Create(FALSE);
  if (!made) why = "class " + quoted(cls) + " made no object";
  return made;
}

const HostClassRegistry& SceneObjectMaker::registry() { return sceneHostClasses(); }

}  // namespace TUtils
