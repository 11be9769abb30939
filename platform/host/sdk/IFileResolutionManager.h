// The host's file resolution (IFileResolutionManager::GetInstance): the full
// path of a file name the scene uses, by asset type. The stand-in keeps a
// path map that a test fills (setPath); a path to a regular file that
// exists (full, or from the working folder) is its own; any other name it has no entry for has no
// full path (GetFullFilePath answers false and leaves `path` alone). One
// per process, in the host's user-interface side; main thread, and read by
// render threads while nothing changes it.
#pragma once
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/WindowTypes.h"

#include <map>
#include <string>
#include <utility>

class IFileResolutionManager {
public:
  HOSTUI_API static IFileResolutionManager* GetInstance();
  // The full path of `file` as an asset of `type`.
  HOSTUI_API bool GetFullFilePath(const char* file, std::string& path, MaxSDK::AssetManagement::AssetType type);
  // The stand-in's map: `file` of `type` resolves to `path` (an empty path
  // removes the entry).
  HOSTUI_API void setPath(const std::string& file, MaxSDK::AssetManagement::AssetType type, const std::string& path);
  HOSTUI_API void clear();

private:
  std::map<std::pair<int, std::string>, std::string> paths;
};
