// Loads the host libraries of a folder as the host does: every `*.so` file
// (in name order) is checked (checkLibraryFile) before dlopen, must export
// LibDescription, LibNumberClasses, LibClassDesc and LibVersion (with the
// SDK's version), and is attached through LibInitialize when it exports one;
// a library that fails any step is closed again and named in one line of
// the log, and the others load. A library of the folder that exports none
// of the entry points is a plug-in's helper library (as HairTrPrims2011
// beside the hair loader): closed again without a word. The classes go into the registry. The
// destructor detaches (LibShutdown) and closes every library, in reverse
// order: delete every object of theirs first. Main thread.
#pragma once
#include "platform/host/HostClassRegistry.h"

#include <ostream>
#include <string>
#include <vector>

// A folder of the program's build beside its own (the parent of the
// program's folder joined with `sub`, as "hostplugins").
std::string folderBesideProgram(const std::string& sub);

class HostPluginManager {
public:
  HostPluginManager() = default;
  ~HostPluginManager();
  HostPluginManager(const HostPluginManager&) = delete;
  HostPluginManager& operator=(const HostPluginManager&) = delete;

  // Loads every library of `folder`; answers how many loaded.
  int loadFolder(const std::string& folder, std::ostream& log);
  // The host's start-up: loads each library of `folder` whose file
  // exports CanAutoDefer (read from its dynamic symbols, without loading
  // the others) and is not loaded yet; answers how many of them answer 0,
  // the libraries that must be there before the first render (their
  // notifications). One that answers otherwise stays loaded too: it would
  // load when a scene names it.
  int loadStartupLibraries(const std::string& folder, std::ostream& log);
  // Loads one library; false (with one line in `log`) when it is refused.
  bool loadLibrary(const std::string& path, std::ostream& log);

  HostClassRegistry& registry() { return classes; }
  struct Library {
    std::string path;
    std::string description;
    void* handle;
  };
  const std::vector<Library>& libraries() const { return loaded; }

private:
  bool load(const std::string& path, std::ostream& log, bool inFolder);
  HostClassRegistry classes;
  std::vector<Library> loaded;
};
