// What every host library of the renderer does to enter the host: keep its
// module handle from DllMain (every descriptor's HInstance, and where its
// bitmaps, dialogs and strings are found), initialise the host's controls
// once (a library-wide flag, 0 at load), and hand the host its class table
// (LibNumberClasses, LibClassDesc: null for an index outside the table).
// The kit is linked into each library, so this state is the library's own.
// A library's entry points are one line each:
//   HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG r, void*) { return hostkit::libraryMain(h, r); }
//   HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
//   HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
//   HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
// Called by the host's loader on its main thread; no locks.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"

#include <initializer_list>
#include <vector>

namespace hostkit {

// The library's module handle: null until DllMain kept it.
HINSTANCE moduleHandle();
// The base of the library's own image, known from load on: static
// initialisers register the library's resources under it.
HINSTANCE moduleBase();
// Whether the library has initialised the host's controls.
int controlsInitialised();

struct DllMainOptions {
  bool keepHandleOnlyOnAttach = false;  // else the handle is kept on every call
  bool initialiseControls = true;
  void (*onProcessAttach)(HINSTANCE) = nullptr;  // the library's own extra on DLL_PROCESS_ATTACH
};

// The body of DllMain: keeps the handle, initialises the controls on the
// first call (InitCustomControls, then InitCommonControls), runs the
// library's extra on attach; always TRUE.
BOOL libraryMain(HINSTANCE handle, ULONG reason, const DllMainOptions& options = {});

// The host SDK version every library reports.
constexpr ULONG libVersion() { return VERSION_3DSMAX; }

// The library's descriptors in the order LibClassDesc hands them out.
class ClassTable {
public:
  ClassTable(std::initializer_list<ClassDesc*> descs) : descs(descs) {}
  int count() const { return int(descs.size()); }
  ClassDesc* at(int i) const { return i >= 0 && i < count() ? descs[size_t(i)] : nullptr; }

private:
  std::vector<ClassDesc*> descs;
};

}  // namespace hostkit
