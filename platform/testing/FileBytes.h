// A whole file's bytes for a test to compare, cut or damage. One sized read:
// the tests' own code is unoptimised, where copying through stream
// iterators ran at a few megabytes a second (a plug-in folder's libraries
// took most of a test's minute). Any thread; no state.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

namespace TUtils {

// The bytes of `file`; empty when it cannot be read.
inline std::string readFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::string bytes(size_t(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return {};
  return bytes;
}

}  // namespace TUtils
