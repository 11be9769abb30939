/*
 * Binds the hair-primitives library on first use and sends calls through a table of its entry
 * points. Both creators go through create, which binds if needed, makes the call and turns an
 * exception into a message box and null. Module, table and the two state flags are shared by the
 * whole process and change together in loadHairPrims and unloadHairPrims.
 */
#include "host/hair/hairtrobj/HairTrPrims.h"

#include "host/hair/hairtrobj/HairTrStrings.h"
#include "platform/host/sdk/LibraryCalls.h"

#include <string>

namespace hairtr {

namespace {

using SetDRA = int (*)(const char*);
// The record goes as an untyped pointer: the library declares its own.
using CreateByID = void* (*)(int, void*, int);

// The exports in the order they are looked up.
constexpr const char* exportNames[] = {"createHairVoxelPrimitive", "createHairVoxelPrimitives",
                                       "createHairStaticRenderInstance", "importDRA", "setDRA",
                                       "createHairStaticRenderInstanceByID", "createHairMovingRenderInstanceByID",
                                       "releaseDRA"};
constexpr int exportCount = int(std::size(exportNames));
// Positions in exportNames, counted from 0, so the two must change together. x_createStatic is the
// ByID export at 5, not the similar name at 2.
enum ExportIndex { x_setDRA = 4, x_createStatic = 5, x_createMoving = 6 };

HMODULE module = nullptr;
FARPROC entries[exportCount] = {};
// Both false means not tried yet; they are never true together.
bool loaded = false, failed = false;

TUtils::TRenderInstance* create(int which, int index, HairInstanceParams* params, int materialOverride,
                                int throwText) {
  if (!loadHairPrims()) return nullptr;
  try {
    return static_cast<TUtils::TRenderInstance*>(
        reinterpret_cast<CreateByID>(entries[which])(index, params, materialOverride));
  } catch (...) {
    showMessage(throwText, s_exception);
    return nullptr;
  }
}

}  // namespace

bool loadHairPrims() {
  if (loaded) return true;
  if (failed) return false;
  const std::string folder = ownLibraryFolder();
  // An empty folder leaves module null, which counts as a failed binding just like a missing file
  // or export.
  if (!folder.empty()) module = LoadLibraryA((folder + "/" + hairPrimsName).c_str());
  if (module) debugPrint("%s\n", hairPrimsName);
  bool all = module != nullptr;
  for (int i = 0; i < exportCount; i++) {
    entries[i] = module ? GetProcAddress(module, exportNames[i]) : nullptr;
    all = all && entries[i];
  }
  if (!all) {
    failed = true;
    // What did bind is of no use without the rest.
    if (module) FreeLibrary(module);
    module = nullptr;
    for (FARPROC& e : entries) e = nullptr;
    return false;
  }
  loaded = true;
  debugPrint("HairTrPrims.dll - OK\n");
  return true;
}

// The table points into the library, so no call may be running and the instances it made must be
// gone before it is freed.
void unloadHairPrims() {
  if (!loaded) return;
  loaded = failed = false;
  FreeLibrary(module);
  module = nullptr;
  for (FARPROC& e : entries) e = nullptr;
}

bool hairPrimsLoaded() { return loaded; }

// Shows no message box when the library does not bind.
void primsSetDRA(const char* path) {
  if (loadHairPrims()) reinterpret_cast<SetDRA>(entries[x_setDRA])(path);
}

TUtils::TRenderInstance* primsCreateStaticInstance(int index, HairInstanceParams* params, int materialOverride) {
  return create(x_createStatic, index, params, materialOverride, s_staticThrew);
}

TUtils::TRenderInstance* primsCreateMovingInstance(int index, HairInstanceParams* params, int materialOverride) {
  return create(x_createMoving, index, params, materialOverride, s_movingThrew);
}

}  // namespace hairtr
