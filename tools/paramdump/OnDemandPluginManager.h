// A plug-in manager that loads a library only when one of its classes is
// asked for. Opening its folders lists their libraries as the default manager
// loads them, but a library whose classes a per-user cache knows for the
// file's present version (framework/base/StampedFileCache.h, "library-classes")
// waits: finding a class by name or identifier loads the library that holds
// it, and enumerating libraries or descriptors loads every waiting one first.
// A library the cache does not know (new, rebuilt, moved, or one that failed
// to load) is loaded at once, as the default manager would, and its classes
// are remembered. A program that renders one scene then loads the few
// libraries the scene names instead of a hundred.
//
// What differs from loading everything: a library that waits registers its
// descriptors only when it loads, so a class name held by two libraries is
// answered by the first (in folder and name order) that the cache names
// for it, and a duplicate identifier is reported only when both load.
// Used from one thread, as the default manager is; the log handed to
// openFolders must outlive the manager's lookups (null: none).
#pragma once
#include "tools/paramdump/PluginManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class OnDemandPluginManager : public DefaultPluginManager {
public:
  // Every library of every folder of the ';'-separated list, as
  // loadPluginLibraries finds them; false when a folder's load raised an exception.
  bool openFolders(const char* folders, const char* mask, TeskPluginHost* host, PluginManagerLog* log);
  // Loads every library still waiting.
  void loadWaiting();
  int waitingLibraries() const;

  // Without a callback the count includes the libraries that wait.
  int enumLibraries(EnumLibrariesCallback* cb) override;
  int enumPluginDescs(EnumPluginDescCallback* cb) override;
  PluginDesc* findPluginDescByName(const char* name) override;
  PluginDesc* findPluginDesc(uint64_t classId) override;

private:
  struct Waiting {
    std::string path;
    bool loaded = false;
  };
  void loadWaiting(size_t index);
  // Loads the library now and remembers its classes; false when it did not load.
  bool loadAndRemember(const std::string& path);

  std::vector<Waiting> waiting;
  std::map<std::string, size_t> byName;
  std::map<uint32_t, size_t> byId;
  TeskPluginHost* host = nullptr;
  PluginManagerLog* log = nullptr;
  // Set while this manager loads a library: the default manager's check for
  // duplicate identifiers enumerates the descriptors, which must not load the rest.
  bool loading = false;
};
