/*
 * Resolves a file name in the caller's buffer, first against a process-wide folder and then as
 * given. The folder string is shared state, copied in and out under one lock, so the file checks
 * run without holding it. resolveAssetPath wraps checkAssetPath with a buffer sized for the joined
 * path.
 */
#include "platform/core/AssetPath.h"

#include <cstring>
#include <filesystem>
#include <mutex>

namespace TUtils {

namespace {

std::mutex folderLock;
std::string assetFolder;

bool isFile(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

}  // namespace

void setAssetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(folderLock);
  assetFolder = folder;
}

std::string getAssetFolder() {
  std::lock_guard<std::mutex> lock(folderLock);
  return assetFolder;
}

bool checkAssetPath(char* path, int length, ProgressCallback*) {
  // memchr makes sure a terminator lies within length before path is read as text.
  if (!path || length <= 0 || !memchr(path, 0, size_t(length)) || !path[0]) return false;
  const std::filesystem::path name(path);
  if (name.is_relative()) {
    const std::string folder = getAssetFolder();
    if (!folder.empty()) {
      const std::string beside = (std::filesystem::path(folder) / name).string();
      // The size must be strictly below length because the copy also writes the terminator: 9
      // characters need a buffer of 10.
      if (isFile(beside) && beside.size() < size_t(length)) {
        std::memcpy(path, beside.c_str(), beside.size() + 1);
        return true;
      }
    }
  }
  return isFile(name);
}

std::string resolveAssetPath(const char* name) {
  if (!name || !name[0]) return std::string();
  const size_t n = std::strlen(name);
  // Room for the folder, the separator and the terminator beside the name.
  std::string buffer(n + getAssetFolder().size() + 2, '\0');
  std::memcpy(buffer.data(), name, n);
  checkAssetPath(buffer.data(), int(buffer.size()), nullptr);
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace TUtils
