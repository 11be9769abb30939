/*
 * Starts the DarkTree engine under a process-wide lock and, separately, gives one thread "C"
 * number formatting for the life of a guard. Start-up runs in a fixed order: initialise, add the
 * component folder, rebuild. A failure before the rebuild leaves the engine unstarted, so the next
 * call repeats every step.
 */
#include "shading/materials/darktree/DarkTreeEngine.h"

#include "framework/base/MemoryDiagnostics.h"
#include "platform/core/ProgressCallback.h"
#include "platform/darktree/DteWrapper.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace TUtils {

namespace {

std::mutex startLock;
bool engineStarted = false;  // set once per process, under startLock

// Makes a throw and a false answer the same failure; only lambdas without captures convert to this
// pointer.
bool call(bool (*f)()) {
  try {
    return f();
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string darkTreeComponentFolder() {
  // The function's own address leads dladdr to the binary that contains it, so it must stay in
  // this library.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&darkTreeComponentFolder), &info) || !info.dli_fname || !*info.dli_fname)
    return std::string();
  return (std::filesystem::path(info.dli_fname).parent_path() / "DTE_Components").string();
}

bool initDarkTreeEngine(ProgressCallback* log, const std::string& tag) {
  std::lock_guard<std::mutex> hold(startLock);
  if (engineStarted) return true;
  if (!call([] { return dteInitialize() != 0; })) {
    debugPrintf("Failed to initialize DarkTree engine\n");
    if (log) log->warning("%sFailed to initialize DarkTree engine\n", tag.c_str());
    return false;
  }
  const std::string folder = darkTreeComponentFolder();
  if (folder.empty()) {
    debugPrintf("GetModuleFileName() failed.\n");
    if (log) log->warning("%sCannot determine plugin path.\n", tag.c_str());
    return false;
  }
  bool added = false;
  try {
    added = dteComponentLibsAdd(folder.c_str()) != 0;
  } catch (...) {
  }
  if (!added) {
    debugPrintf("Failed to add DarkTree components from \"%s\"\n", folder.c_str());
    if (log) log->warning("%sFailed to add DarkTree components from \"%s\"\n", tag.c_str(), folder.c_str());
    return false;
  }
  const bool rebuilt = call([] {
    dteComponentLibsRebuild();
    return true;
  });
  if (log) log->detail("%sDarkTree engine initialized with components from \"%s\"\n", tag.c_str(), folder.c_str());
  // Started even when the rebuild failed: the next frames use the engine as it is.
  engineStarted = true;
  // After a failed rebuild this call answers false, but later calls answer true.
  return rebuilt;
}

NumericLocaleGuard::NumericLocaleGuard() {
  // A copy is needed because newlocale takes over its base on success. On failure the copy is
  // still ours to free.
  locale_t base = duplocale(uselocale(locale_t(0)));
  if (!base) return;
  numericC = newlocale(LC_NUMERIC_MASK, "C", base);
  if (!numericC) {
    freelocale(base);
    return;
  }
  previous = uselocale(numericC);
}

NumericLocaleGuard::~NumericLocaleGuard() {
  if (!numericC) return;
  // Restore first: a locale still in use must not be freed. The guard must end on the thread that
  // made it.
  uselocale(previous);
  freelocale(numericC);
}

}  // namespace TUtils
