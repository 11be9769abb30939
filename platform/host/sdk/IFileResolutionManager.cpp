#include "platform/host/sdk/IFileResolutionManager.h"

#include <filesystem>
#include <system_error>

IFileResolutionManager* IFileResolutionManager::GetInstance() {
  static IFileResolutionManager manager;
  return &manager;
}

bool IFileResolutionManager::GetFullFilePath(const char* file, std::string& path,
                                             MaxSDK::AssetManagement::AssetType type) {
  if (!file) return false;
  const auto at = paths.find({int(type), file});
  if (at == paths.end()) {
    // A path to a file that is there (full, or from the working folder) is
    // its own full path, as the host resolves one.
    std::error_code ec;
    if (!*file || !std::filesystem::is_regular_file(std::filesystem::path(file), ec)) return false;
    path = file;
    return true;
  }
  path = at->second;
  return true;
}

void IFileResolutionManager::setPath(const std::string& file, MaxSDK::AssetManagement::AssetType type,
                                     const std::string& path) {
  if (path.empty()) paths.erase({int(type), file});
  else paths[{int(type), file}] = path;
}

void IFileResolutionManager::clear() { paths.clear(); }
