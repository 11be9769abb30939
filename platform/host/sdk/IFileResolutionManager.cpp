#include "platform/host/sdk/IFileResolutionManager.h"

IFileResolutionManager* IFileResolutionManager::GetInstance() {
  static IFileResolutionManager manager;
  return &manager;
}

bool IFileResolutionManager::GetFullFilePath(const char* file, std::string& path,
                                             MaxSDK::AssetManagement::AssetType type) {
  if (!file) return false;
  const auto at = paths.find({int(type), file});
  if (at == paths.end()) return false;
  path = at->second;
  return true;
}

void IFileResolutionManager::setPath(const std::string& file, MaxSDK::AssetManagement::AssetType type,
                                     const std::string& path) {
  if (path.empty()) paths.erase({int(type), file});
  else paths[{int(type), file}] = path;
}

void IFileResolutionManager::clear() { paths.clear(); }
