// Fuzz targets' support: the readers under test take file paths, so each input
// is written to one scratch file per process (in /dev/shm when it exists),
// replaced by every run. One thread.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace TUtils {

// The path of the scratch file `name` holding `data`.
inline std::string writeFuzzInput(const uint8_t* data, size_t size, const std::string& name) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::filesystem::path f = base / ("tesk-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  const std::string path = (folder / name).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace TUtils
