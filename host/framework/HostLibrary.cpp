/*
 * Holds one library's module handle and controls flag, both written by libraryMain and read back
 * through the accessors.
 */
#include "host/framework/HostLibrary.h"

#include "platform/host/sdk/HostResources.h"

#include <dlfcn.h>

namespace hostkit {

namespace {
HINSTANCE handle = nullptr;
int controlsFlag = 0;
}  // namespace

HINSTANCE moduleHandle() { return handle; }

// Asks the dynamic linker which image contains this function's own address, so the answer does not
// wait for libraryMain to store a handle.
HINSTANCE moduleBase() {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(&moduleBase), &info) ? info.dli_fbase : nullptr;
}

int controlsInitialised() { return controlsFlag; }

BOOL libraryMain(HINSTANCE h, ULONG reason, const DllMainOptions& options) {
  if (!options.keepHandleOnlyOnAttach || reason == DLL_PROCESS_ATTACH) handle = h;
  if (options.initialiseControls && controlsFlag == 0) {
    controlsFlag = 1;
    InitCustomControls(h);
    InitCommonControls();
  }
  if (reason == DLL_PROCESS_ATTACH && options.onProcessAttach) options.onProcessAttach(h);
  return TRUE;
}

}  // namespace hostkit
