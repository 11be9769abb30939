#include "platform/host/sdk/LibraryCalls.h"

#include <algorithm>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>

namespace {

// The name as a POSIX file name: separators turned, ".dll" as ".so".
std::string posixName(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  const std::string dll = ".dll";
  if (s.size() > dll.size()) {
    std::string end = s.substr(s.size() - dll.size());
    for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (end == dll) s = s.substr(0, s.size() - dll.size()) + ".so";
  }
  return s;
}

// The folder of the host library this copy of the SDK is linked into.
std::filesystem::path ownFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname) return {};
  std::error_code ec;
  const auto file = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path() : file.parent_path();
}

HMODULE open(const std::filesystem::path& folder, const char* name, int flags) {
  const std::string file = posixName(name);
  if (file.empty()) return nullptr;
  // A path opens as it is; a bare name is looked for beside the caller
  // first, then left to the system's search, which has no working-folder
  // entry.
  if (file.find('/') == std::string::npos && !folder.empty()) {
    const std::filesystem::path beside = folder / file;
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return dlopen(beside.c_str(), flags);
  }
  return dlopen(file.c_str(), flags);
}

}  // namespace

HMODULE loadLibraryBeside(const std::string& folder, const char* name) {
  return open(folder, name, RTLD_NOW | RTLD_LOCAL);
}

std::string ownLibraryFolder() { return ownFolder().string(); }

HMODULE LoadLibraryA(const char* name) { return open(ownFolder(), name, RTLD_NOW | RTLD_LOCAL); }

HMODULE GetModuleHandleA(const char* name) { return open(ownFolder(), name, RTLD_NOW | RTLD_NOLOAD); }

FARPROC GetProcAddress(HMODULE module, const char* symbol) {
  if (!module || !symbol) return nullptr;
  std::string name(symbol);
  // An ELF linker reads '@' in a symbol as its version: a decorated export
  // name keeps each '@' as '$' in the library.
  std::replace(name.begin(), name.end(), '@', '$');
  return dlsym(module, name.c_str());
}

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0 ? TRUE : FALSE; }

BOOL DisableThreadLibraryCalls(HMODULE module) { return module ? TRUE : FALSE; }

BOOL CreateDirectoryA(const char* path, void*) {
  const std::string p = posixName(path);
  return !p.empty() && mkdir(p.c_str(), 0777) == 0 ? TRUE : FALSE;
}
