// The DarkTree engine's process-wide start-up (initDarkTreeEngine: the
// engine library initialised once, with the component folder
// "DTE_Components" beside this library's own file) and NumericLocaleGuard,
// which switches the calling thread's numeric locale to "C" for the
// engine's calls and restores it on every path, throws included.
//
// Threads: initDarkTreeEngine may be called from several frameBegin calls
// at once (it serialises them); a guard changes only its own thread's locale.
#pragma once
#include <locale.h>

#include <string>

namespace TUtils {

class ProgressCallback;

// True when the engine is started (now or before). On failure the start-up
// is tried again at the next call. `tag` starts every log line ("[BRDFSimbiont] name: ").
bool initDarkTreeEngine(ProgressCallback* log, const std::string& tag);

// The folder the engine's components are looked for in: "DTE_Components"
// beside the file this library was loaded from; empty when that file is
// unknown.
std::string darkTreeComponentFolder();

class NumericLocaleGuard {
public:
  NumericLocaleGuard();
  ~NumericLocaleGuard();
  NumericLocaleGuard(const NumericLocaleGuard&) = delete;
  NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

private:
  locale_t numericC = nullptr;  // this thread's locale with "C" numbers, or null
  locale_t previous = nullptr;  // what uselocale answered before
};

}  // namespace TUtils
