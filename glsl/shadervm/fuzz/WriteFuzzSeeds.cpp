// Writes the fuzz target's seed shaders into the folder given.
#include "glsl/shadervm/fuzz/FuzzSeeds.h"

#include <cstdio>
#include <filesystem>

// Creates the folder if needed and writes each seed image unchanged to its own "<name>.shader"
// file, opened in binary mode; a wrong argument count returns 2, and the first failed open or
// short write returns 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  for (const auto& [name, bytes] : shadervm::fuzzSeedImages()) {
    const std::string path = std::string(argv[1]) + "/" + name + ".shader";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}
