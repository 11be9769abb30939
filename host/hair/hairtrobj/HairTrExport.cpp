/*
 * Turns a frame's start into at most one successful hair export, whichever helper object asks
 * first. exportFrame fetches the path, gives it to the primitives library, then asks the hair
 * system to write that file with the mode read from the scene's hair effect. Path and flag are
 * process-wide state shared by the helpers, and frameEnded must run before the next frame can
 * export.
 */
#include "host/hair/hairtrobj/HairTrExport.h"

#include "host/hair/hairtrobj/HairTrClasses.h"
#include "host/hair/hairtrobj/HairTrPrims.h"
#include "host/hair/hairtrobj/HairTrStrings.h"
#include "platform/host/sdk/Effect.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/LibraryCalls.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace hairtr {

namespace {

char draPath[draPathSize];
bool pathBuilt = false, pathFits = false;
bool draExported = false;
std::mutex exportLock;

constexpr FunctionID exportDRAFunction = 15;
constexpr int effectModeParam = 13;

bool separator(char c) { return c == '\\' || c == '/'; }

std::string posixPath(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

}  // namespace

const char* getDRAPath() {
  if (!pathBuilt) {
    pathBuilt = true;
    Interface* ip = GetCOREInterface();
    const char* dir = ip ? ip->GetDir(hostDirForExport) : "";
    const int n = std::snprintf(draPath, sizeof draPath, "%s\\teskhair.dra", dir ? dir : "");
    // snprintf returns the length it wanted, without the terminator. The file part takes 13
    // characters, so a directory of 246 gives 259 and fits, while 247 gives 260 and does not.
    pathFits = n >= 0 && n < draPathSize;
    if (!pathFits) {
      draPath[0] = '\0';
      showMessage(s_pathTooLong, s_error);
    }
  }
  if (!pathFits) return nullptr;
  // Runs on each call that has a path, not just the first, so folders removed between frames are
  // made again.
  makePathDirectories(draPath);
  return draPath;
}

void makePathDirectories(const char* path) {
  const std::string p = path ? path : "";
  size_t end = p.size();
  while (end > 0 && !separator(p[end - 1])) end--;
  const std::string dir = p.substr(0, end);  // drive and directory, with its last separator
  size_t first = 0;
  while (first < dir.size() && !separator(dir[first])) first++;
  // The first separator is passed over because it ends the drive or is the root:
  // C:\a\b\teskhair.dra tries C:\a and then C:\a\b.
  for (size_t i = first + 1; i < dir.size(); i++) {
    if (!separator(dir[i])) continue;
    const std::string prefix = dir.substr(0, i);
    if (access(posixPath(prefix).c_str(), F_OK) == 0) continue;
    if (!CreateDirectoryA(prefix.c_str(), nullptr)) return;
  }
}

int exportMode() {
  Interface* ip = GetCOREInterface();
  if (!ip) return defaultExportMode;
  for (int i = 0; i < ip->NumEffects(); i++) {
    Effect* e = ip->GetEffect(i);
    if (!e || e->ClassID() != hairEffectClass()) continue;
    IParamBlock2* block = e->GetParamBlock(0);
    // The first hair effect decides, even when it has no block; later ones are not looked at.
    return block ? block->GetInt(effectModeParam, 0, 0) : defaultExportMode;
  }
  return defaultExportMode;
}

bool exportDRAViaFP(const char* path, TimeValue t, int mode) {
  debugPrint("ExportDRA via FP %s\n", path);
  FPInterface* fp = GetCOREInterface(hairInterfaceID());
  if (!fp) {
    showMessage(s_noInterface, s_error);
    return false;
  }
  FPParams params{FPValue::String(path), FPValue::Int(int(t)), FPValue::Int(mode)};
  FPValue result;
  try {
    if (fp->Invoke(exportDRAFunction, result, &params) != FPS_OK) {
      showMessage(s_exportFailed, s_error);
      return false;
    }
  } catch (...) {
    showMessage(s_exportThrew, s_exception);
    return false;
  }
  return true;
}

void exportFrame(TimeValue t) {
  std::lock_guard<std::mutex> hold(exportLock);
  if (draExported) return;
  const char* path = getDRAPath();
  if (!path) return;
  primsSetDRA(path);
  // Set on success only, so after a failure the frame's next helper tries again.
  if (exportDRAViaFP(path, t, exportMode())) draExported = true;
  debugPrint("HairTrObject --- DRA exported --- \n");
}

void frameEnded() {
  std::lock_guard<std::mutex> hold(exportLock);
  draExported = false;
}

}  // namespace hairtr
