// The plug-in manager: finds renderer plug-in libraries on disk, loads them,
// keeps their descriptors and answers lookups and enumerations; it also makes
// and tracks plug-in instances under 64-bit instance identifiers. Used from one
// thread. Record 0 is a built-in library of descriptors added at run time.
#pragma once
#include "framework/base/PluginDesc.h"
#include "framework/base/Table.h"
#include "tools/paramdump/PluginManagerLog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TUtils {
class TeskPluginHost;
}
using TUtils::TeskPluginHost;

class EnumLibrariesCallback {
public:
  virtual int onLibrary(PluginLibDesc* lib) = 0;

protected:
  ~EnumLibrariesCallback() = default;
};

class EnumPluginsCallback {
public:
  virtual int onPlugin(Plugin* plugin) = 0;

protected:
  ~EnumPluginsCallback() = default;
};

// The built-in library of system descriptors (not owned).
class SystemLibDesc : public PluginLibDesc {
public:
  SystemLibDesc() : descs(100) {}
  const char* getName() override { return "SystemLib"; }
  const char* getDescription() override { return "System plugins"; }
  int enumPluginDescs(EnumPluginDescCallback* cb) override;
  TUtils::Table<PluginDesc*> descs;
};

class PluginManager : public PluginBase {
public:
  virtual PluginLibDesc* loadLibraries(const char* mask, TeskPluginHost* host, PluginManagerLog* log) = 0;
  virtual bool unloadLibrary(PluginLibDesc* lib, TeskPluginHost* host) = 0;
  virtual bool unloadAll(TeskPluginHost* host) = 0;
  virtual bool addSystemDesc(PluginDesc* desc, TeskPluginHost* host) = 0;
  virtual bool removeSystemDesc(PluginDesc* desc, TeskPluginHost* host) = 0;
  virtual bool clearSystemDescs(TeskPluginHost* host) = 0;
  virtual int enumLibraries(EnumLibrariesCallback* cb) = 0;
  virtual int enumPluginDescs(EnumPluginDescCallback* cb) = 0;
  virtual PluginDesc* findPluginDescByName(const char* name) = 0;
  virtual PluginDesc* findPluginDesc(uint64_t classId) = 0;
  virtual Plugin* newPluginByName(const char* typeName, TeskPluginHost* host, uint64_t instanceId);
  virtual Plugin* newPlugin(uint64_t classId, TeskPluginHost* host, uint64_t instanceId) = 0;
  virtual void deletePlugin(Plugin* plugin) = 0;
  virtual void deleteAllPlugins() = 0;
  virtual int enumPlugins(EnumPluginsCallback* cb) = 0;
  virtual Plugin* findPlugin(uint64_t instanceId) = 0;
  virtual bool saveState(PluginManagerStream* stream) = 0;
  virtual bool loadState(PluginManagerStream* stream) = 0;
  // False, changing nothing, when another object holds the new identifier.
  virtual bool changePluginId(Plugin* plugin, uint64_t newId) = 0;
  virtual bool getPluginFileName(Plugin* plugin, char* buffer, int size) = 0;
  virtual void setIdCounter(uint64_t value) = 0;
  virtual void release() = 0;
};

class DefaultPluginManager : public PluginManager {
public:
  DefaultPluginManager();
  ~DefaultPluginManager() override;

  PluginLibDesc* loadLibraries(const char* mask, TeskPluginHost* host, PluginManagerLog* log) override;
  PluginLibDesc* loadLibrary(const char* path, TeskPluginHost* host, PluginManagerLog* log);
  bool unloadLibrary(PluginLibDesc* lib, TeskPluginHost* host) override;
  bool unloadAll(TeskPluginHost* host) override;
  bool addSystemDesc(PluginDesc* desc, TeskPluginHost* host) override;
  bool removeSystemDesc(PluginDesc* desc, TeskPluginHost* host) override;
  bool clearSystemDescs(TeskPluginHost* host) override;
  int enumLibraries(EnumLibrariesCallback* cb) override;
  int enumPluginDescs(EnumPluginDescCallback* cb) override;
  PluginDesc* findPluginDescByName(const char* name) override;
  PluginDesc* findPluginDesc(uint64_t classId) override;
  Plugin* newPlugin(uint64_t classId, TeskPluginHost* host, uint64_t instanceId) override;
  void deletePlugin(Plugin* plugin) override;
  void deleteAllPlugins() override;
  int enumPlugins(EnumPluginsCallback* cb) override;
  Plugin* findPlugin(uint64_t instanceId) override;
  bool saveState(PluginManagerStream* stream) override;
  bool loadState(PluginManagerStream* stream) override;
  bool changePluginId(Plugin* plugin, uint64_t newId) override;
  bool getPluginFileName(Plugin* plugin, char* buffer, int size) override;
  void setIdCounter(uint64_t value) override { idCounter = value; }
  void release() override { delete this; }

  uint64_t getIdCounter() const { return idCounter; }
  int numLibraries() const { return libraries.count(); }

private:
  struct LibraryRecord {
    char* fileName;  // heap copy of the path it was loaded from; empty for record 0
    PluginLibDesc* libDesc;
    void* module;    // null for record 0
  };

  void detachDescs(PluginLibDesc* lib, TeskPluginHost* host);
  bool freeRecord(int i);

  SystemLibDesc systemLib;
  TUtils::Table<LibraryRecord> libraries;
  std::map<uint64_t, Plugin*> instances;
  uint64_t idCounter = 0;
};

// The files `mask` ("folder/tesk_*.so", relative to the working folder or
// absolute) matches, as absolute paths in name order.
std::vector<std::string> matchingLibraryFiles(const char* mask);

// Loads every library of every folder of a ';'-separated list, the folder
// followed by `mask` ("/tesk_*.so"). False when a folder's load raised an exception.
bool loadPluginLibraries(PluginManager* manager, const char* folders, const char* mask, TeskPluginHost* host,
                         PluginManagerLog* log);
