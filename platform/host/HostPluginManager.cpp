#include "platform/host/HostPluginManager.h"

#include "framework/base/LibraryFileCheck.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace {

using DescriptionFn = const MCHAR* (*)();
using NumberClassesFn = int (*)();
using ClassDescFn = ClassDesc* (*)(int);
using VersionFn = ULONG (*)();
using AttachFn = int (*)();
using DllMainFn = BOOL (*)(HINSTANCE, ULONG, void*);

template <class Fn>
Fn entry(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

HostPluginManager::~HostPluginManager() {
  classes.clear();
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    if (auto detach = entry<AttachFn>(it->handle, "LibShutdown")) detach();
    dlclose(it->handle);
  }
}

bool HostPluginManager::loadLibrary(const std::string& path, std::ostream& log) {
  std::string why;
  if (!checkLibraryFile(path.c_str(), why)) {
    log << path << ": not loaded: " << why << "\n";
    return false;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    log << path << ": not loaded: " << (e ? e : "the dynamic loader refused it") << "\n";
    return false;
  }
  auto description = entry<DescriptionFn>(handle, "LibDescription");
  auto number = entry<NumberClassesFn>(handle, "LibNumberClasses");
  auto classDesc = entry<ClassDescFn>(handle, "LibClassDesc");
  auto version = entry<VersionFn>(handle, "LibVersion");
  std::string missing;
  for (auto [fn, name] : {std::pair<void*, const char*>{(void*)description, "LibDescription"},
                          {(void*)number, "LibNumberClasses"}, {(void*)classDesc, "LibClassDesc"},
                          {(void*)version, "LibVersion"}})
    if (!fn) missing += std::string(missing.empty() ? "" : ", ") + name;
  if (!missing.empty()) {
    log << path << ": not a host library: it does not export " << missing << "\n";
    dlclose(handle);
    return false;
  }
  if (ULONG v = version(); v != VERSION_3DSMAX) {
    log << path << ": not loaded: built for SDK version 0x" << std::hex << v << ", not 0x" << VERSION_3DSMAX
        << std::dec << "\n";
    dlclose(handle);
    return false;
  }
  // As the system's loader does: DllMain with the module's handle (the
  // base of its image, where its resources are registered) first.
  if (auto main = entry<DllMainFn>(handle, "DllMain")) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(classDesc), &info)) main(info.dli_fbase, DLL_PROCESS_ATTACH, nullptr);
  }
  if (auto attach = entry<AttachFn>(handle, "LibInitialize"); attach && !attach()) {
    log << path << ": not loaded: the library refused to attach\n";
    dlclose(handle);
    return false;
  }
  const MCHAR* text = description();
  loaded.push_back({path, text ? text : "", handle});
  for (int i = 0, n = number(); i < n; i++) {
    std::string problem;
    if (!classes.add(classDesc(i), path, problem)) log << path << ": class " << i << " refused: " << problem << "\n";
  }
  return true;
}

int HostPluginManager::loadFolder(const std::string& folder, std::ostream& log) {
  std::error_code ec;
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".so") files.push_back(it->path().string());
  if (ec) {
    log << folder << ": not a readable folder: " << ec.message() << "\n";
    return 0;
  }
  std::sort(files.begin(), files.end());
  int n = 0;
  for (const std::string& f : files) n += loadLibrary(f, log);
  return n;
}

std::string folderBesideProgram(const std::string& sub) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return sub;
  self[n] = 0;
  return (std::filesystem::path(self).parent_path().parent_path() / sub).string();
}
