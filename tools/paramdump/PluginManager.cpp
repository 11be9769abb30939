/*
 * Finds plug-in libraries by file mask, tries each in a child process, loads it, and serves
 * lookups over the descriptors it hands out. A library passes from matchingLibraryFiles() to
 * loadLibrary(), which adds its record before attaching the descriptors. Lookups and enumerations
 * then go through the record table by way of small callback objects, which carry the search key in
 * and the result out. Objects live in a separate map by instance identifier. Unloading a library
 * does not touch that map, so its objects have to be deleted first.
 */
#include "tools/paramdump/PluginManager.h"

#include "framework/base/LibraryFileCheck.h"
#include "framework/base/LibraryLoadProbe.h"
#include "tools/paramdump/PathCollection.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stops at the first descriptor, other than `excluded`, with the class identifier.
struct FindPluginDescCb : EnumPluginDescCallback {
  PluginDesc* found = nullptr;
  PluginDesc* excluded = nullptr;
  uint64_t classId = 0;
  int onDesc(PluginDesc* desc) override {
    // Widened through uint32_t, so an identifier with its top bit set is not sign-extended:
    // 0x80000001 stays 0x80000001 and does not become 0xFFFFFFFF80000001. A classId above 32 bits
    // matches nothing.
    if (desc != excluded && uint64_t(uint32_t(desc->getPluginID())) == classId) {
      found = desc;
      return 0;
    }
    return 1;
  }
};

struct FindPluginDescByNameCb : EnumPluginDescCallback {
  PluginDesc* found = nullptr;
  const char* name = nullptr;
  int onDesc(PluginDesc* desc) override {
    // The !found test keeps the first match when a library goes on calling after the 0.
    if (!found && std::strcmp(desc->getName(), name) == 0) found = desc;
    return found ? 0 : 1;
  }
};

// Registers a new library's descriptor with the host unless another descriptor already has its
// class identifier. The new library is in the manager's table by then, so the search would meet
// the descriptor itself and has to exclude it.
struct AttachDescCb : EnumPluginDescCallback {
  DefaultPluginManager* manager = nullptr;
  int duplicates = 0;
  PluginManagerLog* log = nullptr;
  TeskPluginHost* host = nullptr;
  int onDesc(PluginDesc* desc) override {
    FindPluginDescCb find;
    find.excluded = desc;
    find.classId = uint32_t(desc->getPluginID());
    manager->enumPluginDescs(&find);
    if (find.found) {
      // A duplicate is left unregistered but stays in its library's list, so enumerations still
      // show it.
      duplicates++;
      if (log) log->warning("Duplicate plugin IDs: %s and %s\n", find.found->getName(), desc->getName());
    } else {
      if (log) log->detail("Found plugin \"%s\"\n", desc->getName());
      desc->registerDesc(host);
    }
    return 1;
  }
};

struct DetachDescCb : EnumPluginDescCallback {
  TeskPluginHost* host = nullptr;
  int onDesc(PluginDesc* desc) override {
    desc->unregisterDesc(host);
    return 1;
  }
};

// Counts what a library hands out and passes it on until the caller stops.
struct EnumDescs : EnumPluginDescCallback {
  int seen = 0;
  int stopped = 0;
  EnumPluginDescCallback* cb = nullptr;
  int onDesc(PluginDesc* desc) override {
    if (stopped) return 0;
    seen++;
    // The descriptor that makes the caller stop is counted too: a stop at the third leaves seen at
    // 3.
    if (cb && !cb->onDesc(desc)) {
      stopped = 1;
      return 0;
    }
    return 1;
  }
};

struct EnumThisLibraryPlugins : EnumPluginDescCallback {
  uint64_t classId = 0;
  bool match = false;
  int onDesc(PluginDesc* desc) override {
    if (uint64_t(uint32_t(desc->getPluginID())) == classId) match = true;
    return 1;
  }
};

// Library descriptors ignore the callback's answer, so a library's remaining
// descriptors still arrive after a stop; the wrappers above drop them.
template <class Callback>
void visitLibrary(PluginLibDesc* lib, Callback& cb) {
  if (lib) lib->enumPluginDescs(&cb);
}

char* copyPath(const char* s) {
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(TUtils::checkedMalloc(n));
  std::memcpy(copy, s, n);
  return copy;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd;
  if (char* dir = getcwd(nullptr, 0)) {
    cwd = dir;
    std::free(dir);
  }
  return cwd + "/" + path;
}

// What loading a library does with it before any descriptor is registered:
// its descriptor list and each descriptor's name and class identifier (run in
// the load probe's child).
void readDescriptors(void* module) {
  auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(module, "getLibDesc"));
  PluginLibDesc* lib = getLibDesc ? getLibDesc() : nullptr;
  if (!lib) return;
  struct Read : EnumPluginDescCallback {
    int onDesc(PluginDesc* desc) override {
      const char* name = desc->getName();
      // The volatile store keeps the compiler from dropping the reads, so a bad name pointer or a
      // crashing getPluginID() shows up here.
      volatile size_t sink = (name ? std::strlen(name) : 0) + size_t(desc->getPluginID());
      (void)sink;
      return 1;
    }
  } read;
  lib->enumPluginDescs(&read);
}

}  // namespace

// Returns the full count, or the index of the descriptor whose callback answered 0; a null
// callback only counts.
int SystemLibDesc::enumPluginDescs(EnumPluginDescCallback* cb) {
  if (!cb) return descs.count();
  for (int i = 0; i < descs.count(); i++)
    if (!cb->onDesc(descs[i])) return i;
  return descs.count();
}

Plugin* PluginManager::newPluginByName(const char* typeName, TeskPluginHost* host, uint64_t instanceId) {
  PluginDesc* desc = typeName ? findPluginDescByName(typeName) : nullptr;
  return desc ? newPlugin(uint32_t(desc->getPluginID()), host, instanceId) : nullptr;
}

std::vector<std::string> matchingLibraryFiles(const char* mask) {
  std::vector<std::string> found;
  if (!mask) return found;
  const std::string full = absolutePath(mask);
  // An absolute path has a '/', so cut is valid: "/work/plugins/tesk_*.so" splits into
  // "/work/plugins/" and "tesk_*.so". Wildcards work in the last part only.
  const size_t cut = full.find_last_of('/');
  const std::string folder = full.substr(0, cut + 1);
  const std::string pattern = full.substr(cut + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return found;
  // FNM_PERIOD keeps a leading '*' from matching hidden names, "." and ".." among them.
  while (dirent* entry = readdir(dir))
    if (fnmatch(pattern.c_str(), entry->d_name, FNM_PERIOD) == 0) found.push_back(folder + entry->d_name);
  closedir(dir);
  std::sort(found.begin(), found.end());  // a stable order, whatever the file system keeps
  return found;
}

DefaultPluginManager::DefaultPluginManager() : libraries(100) {
  // Record 0 has no module to close, so the unloading loops stop at 1. Its empty name is a heap
  // copy like the others, so one loop can free them all.
  libraries.append(LibraryRecord{copyPath(""), &systemLib, nullptr});
}

DefaultPluginManager::~DefaultPluginManager() {
  unloadAll(nullptr);
  clearSystemDescs(nullptr);
  instances.clear();  // the objects belong to their libraries
  for (int i = 0; i < libraries.count(); i++) std::free(libraries[i].fileName);
}

// Tries each matching file in name order and carries on past failures. Null means that no file
// matched or none loaded; otherwise the last library that loaded comes back.
PluginLibDesc* DefaultPluginManager::loadLibraries(const char* mask, TeskPluginHost* host, PluginManagerLog* log) {
  if (!mask) return nullptr;
  if (log) log->detail("loadLibrary(%s)\n", mask);
  const std::vector<std::string> found = matchingLibraryFiles(mask);
  if (found.empty()) return nullptr;

  PluginLibDesc* last = nullptr;
  int successes = 0;
  for (const std::string& path : found) {
    if (PluginLibDesc* lib = loadLibrary(path.c_str(), host, log)) {
      last = lib;
      successes++;
    }
  }
  if (log) {
    log->status("%d plugin(s) loaded successfully\n", successes);
    log->close();
  }
  return last;
}

// Null on any failure. The error line goes out before the detail line because StderrLog joins a
// reason to the error it follows.
PluginLibDesc* DefaultPluginManager::loadLibrary(const char* path, TeskPluginHost* host, PluginManagerLog* log) {
  if (!path) return nullptr;
  std::string why;
  // The headers first (a file that fails them is not even forked for), then
  // one load in a child, with the descriptors read and the library closed
  // again: a library that crashes in its own code takes down only that child.
  if (!checkLibraryFile(path, why) || !probeLibraryLoad(path, why, readDescriptors)) {
    if (log) {
      log->error("Error loading plugin library \"%s\" (%i)\n", path, ENOEXEC);
      log->detail("%s\n", why.c_str());
    }
    return nullptr;
  }
  // Cleared so that a failure does not report an errno left by an earlier call.
  errno = 0;
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    int code = errno;
    const char* reason = dlerror();
    if (log) {
      log->error("Error loading plugin library \"%s\" (%i)\n", path, code);
      if (reason) log->detail("%s\n", reason);
    }
    return nullptr;
  }
  auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(module, "getLibDesc"));
  if (!getLibDesc) return nullptr;  // not a plug-in library; it stays loaded

  // Recorded before the descriptors are attached: AttachDescCb looks for duplicates through the
  // manager's own table.
  int record = libraries.append(LibraryRecord{copyPath(path), nullptr, module});
  PluginLibDesc* lib = nullptr;
  try {
    lib = getLibDesc();
    libraries[record].libDesc = lib;
    if (lib) {
      AttachDescCb attach;
      attach.manager = this;
      attach.log = log;
      attach.host = host;
      lib->enumPluginDescs(&attach);
    }
  } catch (...) {
    lib = nullptr;
  }
  if (!lib) {
    if (log) log->error("Error loading plugin library \"%s\"\n", path);
    std::free(libraries[record].fileName);
    libraries.removeSwapLast(record);
    return nullptr;
  }
  if (log) log->detail("Plugin library \"%s\" loaded.\n", path);
  return lib;
}

// Has to run before dlclose(), while the descriptors' code is still mapped.
void DefaultPluginManager::detachDescs(PluginLibDesc* lib, TeskPluginHost* host) {
  DetachDescCb detach;
  detach.host = host;
  visitLibrary(lib, detach);
}

// Frees record i's module and removes the record; false (record kept) when the
// module does not unload.
bool DefaultPluginManager::freeRecord(int i) {
  if (dlclose(libraries[i].module) != 0) return false;
  std::free(libraries[i].fileName);
  libraries.removeSwapLast(i);
  return true;
}

bool DefaultPluginManager::unloadLibrary(PluginLibDesc* lib, TeskPluginHost* host) {
  for (int i = libraries.count() - 1; i >= 1; i--) {
    if (libraries[i].libDesc != lib) continue;
    detachDescs(lib, host);
    return freeRecord(i);
  }
  return false;
}

bool DefaultPluginManager::unloadAll(TeskPluginHost* host) {
  bool all = true;
  // Runs downward because freeRecord() takes record i out of the table: only places already
  // visited can change.
  for (int i = libraries.count() - 1; i >= 1; i--) {
    if (!libraries[i].libDesc) {
      all = false;
      continue;
    }
    detachDescs(libraries[i].libDesc, host);
    if (!freeRecord(i)) all = false;
  }
  return all;
}

bool DefaultPluginManager::addSystemDesc(PluginDesc* desc, TeskPluginHost* host) {
  removeSystemDesc(desc, host);  // a descriptor is held once, at the end
  systemLib.descs.append(desc);
  desc->registerDesc(host);
  return true;
}

bool DefaultPluginManager::removeSystemDesc(PluginDesc* desc, TeskPluginHost* host) {
  for (int i = systemLib.descs.count() - 1; i >= 0; i--) {
    if (systemLib.descs[i] == desc) {
      systemLib.descs.removeSwapLast(i);
      desc->unregisterDesc(host);
      break;
    }
  }
  return true;
}

bool DefaultPluginManager::clearSystemDescs(TeskPluginHost* host) {
  for (int i = systemLib.descs.count() - 1; i >= 0; i--) systemLib.descs[i]->unregisterDesc(host);
  systemLib.descs.freeMem();
  return true;
}

// Returns the number of records even after an early stop. The built-in library is included, so 1
// means that no other is loaded. Visits run from the last record down to the built-in one.
int DefaultPluginManager::enumLibraries(EnumLibrariesCallback* cb) {
  if (cb)
    for (int i = libraries.count() - 1; i >= 0; i--)
      if (!cb->onLibrary(libraries[i].libDesc)) break;
  return libraries.count();
}

// Returns how many descriptors were visited, up to and including the one at which the caller
// stopped; a null callback counts them all. The table is read from its end, the opposite way to
// the find functions.
int DefaultPluginManager::enumPluginDescs(EnumPluginDescCallback* cb) {
  int total = 0;
  for (int i = libraries.count() - 1; i >= 0; i--) {
    EnumDescs wrapper;
    wrapper.cb = cb;
    visitLibrary(libraries[i].libDesc, wrapper);
    total += wrapper.seen;
    if (wrapper.stopped) break;
  }
  return total;
}

PluginDesc* DefaultPluginManager::findPluginDescByName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < libraries.count(); i++) {
    FindPluginDescByNameCb find;
    find.name = name;
    visitLibrary(libraries[i].libDesc, find);
    if (find.found) return find.found;
  }
  return nullptr;
}

// Searches from record 0 up, so a system descriptor wins over a library's with the same
// identifier.
PluginDesc* DefaultPluginManager::findPluginDesc(uint64_t classId) {
  for (int i = 0; i < libraries.count(); i++) {
    FindPluginDescCb find;
    find.classId = classId;
    visitLibrary(libraries[i].libDesc, find);
    if (find.found) return find.found;
  }
  return nullptr;
}

// An instance identifier of 0 asks for a fresh one. An explicit one fails when taken and otherwise
// pulls the counter up: with the counter at 5, asking for 9 makes the next automatic one 10. The
// counter stays advanced when no object comes of it.
Plugin* DefaultPluginManager::newPlugin(uint64_t classId, TeskPluginHost* host, uint64_t instanceId) {
  if (instanceId == 0) {
    // Skip identifiers that renumbered or explicitly numbered objects hold.
    do instanceId = ++idCounter;
    while (instances.count(instanceId));
  } else {
    if (findPlugin(instanceId)) return nullptr;
    if (idCounter < instanceId) idCounter = instanceId;
  }
  PluginDesc* desc = findPluginDesc(classId);
  if (!desc) return nullptr;
  Plugin* plugin = desc->newPlugin(host);
  if (!plugin) return nullptr;
  plugin->instanceId = instanceId;
  instances[instanceId] = plugin;
  return plugin;
}

void DefaultPluginManager::deletePlugin(Plugin* plugin) {
  if (!plugin) return;
  // Erased before the object goes, as instanceId lies inside it.
  instances.erase(plugin->instanceId);
  if (PluginDesc* desc = plugin->getPluginDesc()) desc->deletePlugin(plugin);
}

void DefaultPluginManager::deleteAllPlugins() {
  for (auto& entry : instances)
    if (PluginDesc* desc = entry.second->getPluginDesc()) desc->deletePlugin(entry.second);
  instances.clear();
  idCounter = 0;
}

int DefaultPluginManager::enumPlugins(EnumPluginsCallback* cb) {
  if (cb)
    for (auto& entry : instances)
      if (!cb->onPlugin(entry.second)) break;
  return int(instances.size());
}

Plugin* DefaultPluginManager::findPlugin(uint64_t instanceId) {
  auto it = instances.find(instanceId);
  return it == instances.end() ? nullptr : it->second;
}

bool DefaultPluginManager::changePluginId(Plugin* plugin, uint64_t newId) {
  if (!plugin) return false;
  auto holder = instances.find(newId);
  if (holder != instances.end() && holder->second != plugin) return false;
  // Erased under the old identifier before that is overwritten. The counter is not raised, as
  // newPlugin() steps over held identifiers: a counter of 4 and an object renumbered to 5 give 6
  // next.
  instances.erase(plugin->instanceId);
  plugin->instanceId = newId;
  instances[newId] = plugin;
  return true;
}

// Finds the library by class identifier from record 0 up; a system plug-in gives an empty name and
// true. With size 0 or less nothing is written.
bool DefaultPluginManager::getPluginFileName(Plugin* plugin, char* buffer, int size) {
  if (!plugin) return false;
  PluginDesc* desc = plugin->getPluginDesc();
  uint64_t classId = desc ? uint32_t(desc->getPluginID()) : 0;
  for (int i = 0; i < libraries.count(); i++) {
    EnumThisLibraryPlugins match;
    match.classId = classId;
    visitLibrary(libraries[i].libDesc, match);
    if (!match.match) continue;
    if (size > 0) {
      // strncpy adds no terminator to a cut name, so the last byte is set by hand: size 4 turns
      // "/a/b.so" into "/a/".
      std::strncpy(buffer, libraries[i].fileName, size_t(size - 1));
      buffer[size - 1] = 0;
    }
    return true;
  }
  return false;
}

// Writes the version and the counter in memory byte order, 12 bytes; objects and libraries are not
// saved.
bool DefaultPluginManager::saveState(PluginManagerStream* stream) {
  int32_t version = 256;
  // Only the byte counts tell a full or failed stream; what it took of a
  // short write is not a saved state.
  int written = 0;
  stream->write(&version, 4, &written);
  if (written != 4) return false;
  written = 0;
  stream->write(&idCounter, 8, &written);
  return written == 8;
}

bool DefaultPluginManager::loadState(PluginManagerStream* stream) {
  int32_t version = 0;
  int got = 0;
  // Only the byte counts tell a short or failed read.
  stream->read(&version, 4, &got);
  if (got != 4 || version != 256) return false;
  // Read into a local, so a short read leaves idCounter as it was.
  uint64_t counter = 0;
  got = 0;
  stream->read(&counter, 8, &got);
  if (got != 8) return false;
  idCounter = counter;
  return true;
}

// An exception in one folder is logged and turns the result false, and the next folder is still
// tried. A folder with no matching file is not a failure.
bool loadPluginLibraries(PluginManager* manager, const char* folders, const char* mask, TeskPluginHost* host,
                         PluginManagerLog* log) {
  bool result = true;
  PathCollection paths(folders);
  std::string folder;
  while (paths.next(folder)) {
    // "plugins/" and "/tesk_*.so" join as "plugins//tesk_*.so", which cleaning brings to
    // "plugins/tesk_*.so".
    std::string path = cleanPluginPath(folder + (mask ? mask : ""));
    if (log) log->status("Loading plugins from \"%s\"\n", path.c_str());
    try {
      manager->loadLibraries(path.c_str(), host, log);
    } catch (...) {
      if (log) log->error("Fatal error loading plugins.\n");
      result = false;
    }
  }
  if (log) log->status("Finished loading plugins.\n");
  return result;
}
