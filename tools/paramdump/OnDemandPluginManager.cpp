/*
 * Sorts the libraries found in the folders into those loaded at once and those that wait, then
 * loads the waiting ones on demand. openFolders looks up each file's stamp in the class cache: a
 * readable fact puts the library in the waiting list and its classes in the two indexes, and
 * anything else goes to loadAndRemember. Lookups go through an index to loadWaiting and then leave
 * the answer to the default manager. The loading flag keeps calls made during a load from starting
 * further loads.
 */
#include "tools/paramdump/OnDemandPluginManager.h"

#include "framework/base/StampedFileCache.h"
#include "tools/paramdump/PathCollection.h"

#include <cstdlib>
#include <cstring>

namespace {

using TUtils::FileStamp;

// The classes each library file holds, by its stamp.
TUtils::StampedFileCache& classCache() {
  // Created on first use and shared by all managers in the process.
  static TUtils::StampedFileCache cache("library-classes");
  return cache;
}

struct ClassRecord {
  uint32_t id = 0;
  std::string name;
};

// A library's classes as one fact: "c" and "<id>:<name>" items split by ','.
// False for a name the form cannot hold (the library is then loaded at every start).
bool classFact(PluginLibDesc* lib, std::string& fact) {
  // Two classes give a text such as "c7:glass,9:metal". A library without classes gives just "c",
  // which is still a valid fact: it waits with no index entry and loads only when all waiting
  // libraries do.
  struct Collect : EnumPluginDescCallback {
    std::string text = "c";
    bool ok = true;
    int onDesc(PluginDesc* desc) override {
      const char* name = desc->getName();
      // A comma or colon inside a name would be taken for a separator when the fact is parsed
      // again.
      if (!name || !*name || std::strpbrk(name, ",:\t\n\r")) {
        ok = false;
        return 0;
      }
      if (text.size() > 1) text += ',';
      // The identifier is cut to its low 32 bits, the same form in which byId is keyed and
      // searched.
      text += std::to_string(uint32_t(desc->getPluginID())) + ":" + name;
      return 1;
    }
  } collect;
  lib->enumPluginDescs(&collect);
  fact = collect.text;
  return collect.ok;
}

bool parseClassFact(const std::string& fact, std::vector<ClassRecord>& classes) {
  if (fact.empty() || fact[0] != 'c') return false;
  size_t at = 1;
  while (at < fact.size()) {
    size_t end = fact.find(',', at);
    if (end == std::string::npos) end = fact.size();
    const std::string item = fact.substr(at, end - at);
    const size_t colon = item.find(':');
    // Refuses an item without a colon, with an empty identifier or with an empty name.
    if (colon == 0 || colon == std::string::npos || colon + 1 == item.size()) return false;
    char* stop = nullptr;
    const unsigned long id = std::strtoul(item.c_str(), &stop, 10);
    // The number must end exactly at the colon: in "12x:glass" it stops at the x, so the whole
    // fact is refused and the library is loaded instead.
    if (stop != item.c_str() + colon || id > 0xFFFFFFFFul) return false;
    classes.push_back({uint32_t(id), item.substr(colon + 1)});
    at = end + 1;
  }
  return true;
}

}  // namespace

bool OnDemandPluginManager::openFolders(const char* folders, const char* mask, TeskPluginHost* host_,
                                        PluginManagerLog* log_) {
  host = host_;
  log = log_;
  bool result = true;
  PathCollection paths(folders);
  std::string folder;
  while (paths.next(folder)) {
    const std::string pattern = cleanPluginPath(folder + (mask ? mask : ""));
    if (log) log->status("Loading plugins from \"%s\"\n", pattern.c_str());
    try {
      for (const std::string& path : matchingLibraryFiles(pattern.c_str())) {
        FileStamp stamp;
        const std::string* fact = TUtils::fileStampOf(path.c_str(), stamp) ? classCache().find(path, stamp) : nullptr;
        std::vector<ClassRecord> classes;
        // A refused fact may leave some records in classes; they are dropped here, because the
        // library then registers its classes by loading.
        if (!fact || !parseClassFact(*fact, classes)) {
          loadAndRemember(path);
          continue;
        }
        // The indexes hold positions, not pointers, because waiting may move its elements as it
        // grows.
        const size_t index = waiting.size();
        waiting.push_back({path, false});
        for (const ClassRecord& c : classes) {
          byName.emplace(c.name, index);  // the first library holding a name answers it
          byId.emplace(c.id, index);
        }
      }
    } catch (...) {
      // An exception skips the rest of this folder only; the remaining folders are still read and
      // the cache is still saved.
      if (log) log->error("Fatal error loading plugins.\n");
      result = false;
    }
  }
  classCache().save();
  if (log) log->status("Finished loading plugins.\n");
  return result;
}

bool OnDemandPluginManager::loadAndRemember(const std::string& path) {
  FileStamp before, after;
  // The stamp is taken before the load so that it can be compared with one taken afterwards; a
  // file replaced in between is not remembered.
  const bool stamped = TUtils::fileStampOf(path.c_str(), before);
  loading = true;
  PluginLibDesc* lib = loadLibrary(path.c_str(), host, log);
  loading = false;
  if (!lib) return false;
  std::string fact;
  // Remembered only when the file is still the one that loaded.
  if (stamped && classFact(lib, fact) && TUtils::fileStampOf(path.c_str(), after) && after == before)
    classCache().put(path, before, fact);
  return true;
}

// Gives no result: whether the load helped shows only in the default manager's lookup that
// follows.
void OnDemandPluginManager::loadWaiting(size_t index) {
  Waiting& w = waiting[index];
  if (w.loaded) return;
  w.loaded = true;  // tried once: a library that fails now is not tried again
  loading = true;
  loadLibrary(w.path.c_str(), host, log);
  loading = false;
  if (log) log->close();  // its messages, if any, are a batch of their own
}

void OnDemandPluginManager::loadWaiting() {
  for (size_t i = 0; i < waiting.size(); i++) loadWaiting(i);
}

int OnDemandPluginManager::waitingLibraries() const {
  int n = 0;
  // A library that was tried and failed is marked loaded too, so it no longer counts as waiting.
  for (const Waiting& w : waiting) n += w.loaded ? 0 : 1;
  return n;
}

int OnDemandPluginManager::enumLibraries(EnumLibrariesCallback* cb) {
  // Counting loads nothing: 2 libraries known to the default manager and 5 waiting give 7.
  if (!cb) return DefaultPluginManager::enumLibraries(nullptr) + waitingLibraries();
  loadWaiting();
  return DefaultPluginManager::enumLibraries(cb);
}

int OnDemandPluginManager::enumPluginDescs(EnumPluginDescCallback* cb) {
  if (!loading) loadWaiting();
  return DefaultPluginManager::enumPluginDescs(cb);
}

PluginDesc* OnDemandPluginManager::findPluginDescByName(const char* name) {
  // Needed before the search, since byName would build a std::string from the null pointer.
  if (!name) return nullptr;
  // A name missing from the index loads nothing and goes straight to the default manager, which
  // knows the libraries loaded at once.
  if (auto it = byName.find(name); it != byName.end() && !loading) loadWaiting(it->second);
  return DefaultPluginManager::findPluginDescByName(name);
}

PluginDesc* OnDemandPluginManager::findPluginDesc(uint64_t classId) {
  // Only the index search uses the low 32 bits; the default manager receives the full identifier.
  if (auto it = byId.find(uint32_t(classId)); it != byId.end() && !loading) loadWaiting(it->second);
  return DefaultPluginManager::findPluginDesc(classId);
}
