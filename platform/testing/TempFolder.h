// A fresh folder under /tmp for the files a test writes (scenes, fixtures),
// removed with everything in it when the object goes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace TUtils {

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    char pattern[] = "/tmp/tesk-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Writes `text` (any bytes) as `name`; answers its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace TUtils
