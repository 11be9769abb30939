/*
 * Brings plug-in libraries into the process and takes them out again. `load` serves the folder,
 * start-up and single-library calls alike: it checks the file, opens it, resolves the entry
 * points, attaches the library and offers its class descriptors to the registry. A library enters
 * `loaded` once it has attached, and the destructor walks that list backwards. The start-up call
 * first looks for one symbol in the file's own ELF tables, so that it need not open a library that
 * lacks it.
 */
#include "platform/host/HostPluginManager.h"

#include "framework/base/LibraryFileCheck.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

namespace {

using DescriptionFn = const MCHAR* (*)();
using NumberClassesFn = int (*)();
using ClassDescFn = ClassDesc* (*)(int);
using VersionFn = ULONG (*)();
using AttachFn = int (*)();
using DllMainFn = BOOL (*)(HINSTANCE, ULONG, void*);

// Answers null when the library does not export `name`; callers test the pointer before they call
// through it.
template <class Fn>
Fn entry(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Whether the shared object `path` (which passed checkLibraryFile) defines
// the dynamic symbol `name`: its section headers' dynamic symbol table,
// read without loading it. Every offset and size is checked against the
// file.
bool definesDynamicSymbol(const std::string& path, const char* name) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  void* map = fstat(fd, &st) == 0 && st.st_size > 0 ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                                                     : MAP_FAILED;
  // The mapping stays valid without the descriptor.
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* bytes = static_cast<const unsigned char*>(map);
  const uint64_t size = uint64_t(st.st_size);
  // Compares by subtraction, so that a huge offset plus length cannot wrap around. In a file of
  // 100 bytes, offset 90 with length 20 fails because 20 exceeds the 10 bytes left.
  const auto inside = [&](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
  bool found = false;
  ElfW(Ehdr) eh;
  if (inside(0, sizeof eh)) {
    // Headers and symbols are copied out rather than read in place, because an offset from the
    // file may not be aligned for the type.
    std::memcpy(&eh, bytes, sizeof eh);
    const uint64_t count = eh.e_shnum;
    if (eh.e_shentsize == sizeof(ElfW(Shdr)) && inside(eh.e_shoff, count * sizeof(ElfW(Shdr)))) {
      std::vector<ElfW(Shdr)> sh(count);
      std::memcpy(sh.data(), bytes + eh.e_shoff, count * sizeof(ElfW(Shdr)));
      const size_t wanted = std::strlen(name);
      for (const ElfW(Shdr)& table : sh) {
        // For a symbol table, sh_link is the index of the section with its names, so it must lie
        // below the section count before it is used.
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= count || table.sh_entsize != sizeof(ElfW(Sym)) ||
            !inside(table.sh_offset, table.sh_size))
          continue;
        const ElfW(Shdr)& strings = sh[table.sh_link];
        if (!inside(strings.sh_offset, strings.sh_size)) continue;
        for (uint64_t at = 0; !found && at + sizeof(ElfW(Sym)) <= table.sh_size; at += sizeof(ElfW(Sym))) {
          ElfW(Sym) sym;
          std::memcpy(&sym, bytes + table.sh_offset + at, sizeof sym);
          // An undefined symbol is one the library imports, which does not count as defining it.
          if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.sh_size) continue;
          const char* text = reinterpret_cast<const char*>(bytes + strings.sh_offset + sym.st_name);
          const uint64_t room = strings.sh_size - sym.st_name;
          // Compares the terminating zero too, so a longer name with the same start does not
          // match. For CanAutoDefer that is 13 bytes, and the string table must have that many
          // left.
          found = room > wanted && std::memcmp(text, name, wanted + 1) == 0;
        }
      }
    }
  }
  munmap(map, size_t(st.st_size));
  return found;
}

std::vector<std::string> librariesOf(const std::string& folder, std::error_code& ec) {
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".so") files.push_back(it->path().string());
  // Directory order is unspecified; sorting makes the load order the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

HostPluginManager::~HostPluginManager() {
  // The registry refers to descriptors that live in the libraries, so it is emptied before any
  // library is closed.
  classes.clear();
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    if (auto detach = entry<AttachFn>(it->handle, "LibShutdown")) detach();
    dlclose(it->handle);
  }
}

// A library named on its own gets a log line even when it exports none of the entry points.
bool HostPluginManager::loadLibrary(const std::string& path, std::ostream& log) { return load(path, log, false); }

bool HostPluginManager::load(const std::string& path, std::ostream& log, bool inFolder) {
  std::string why;
  if (!checkLibraryFile(path.c_str(), why)) {
    log << path << ": not loaded: " << why << "\n";
    return false;
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps the
  // equally named entry points of several libraries apart.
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
  // A folder's library without any entry point is a plug-in's helper
  // library (as a host folder holds a plug-in's .dll files): passed over.
  if (inFolder && !description && !number && !classDesc && !version) {
    dlclose(handle);
    return false;
  }
  if (!missing.empty()) {
    log << path << ": not a host library: it does not export " << missing << "\n";
    dlclose(handle);
    return false;
  }
  // Compared before DllMain, LibInitialize or any class function runs, since those rely on a
  // matching SDK.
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
  // A library without LibInitialize counts as attached; one that answers 0 is closed again.
  if (auto attach = entry<AttachFn>(handle, "LibInitialize"); attach && !attach()) {
    log << path << ": not loaded: the library refused to attach\n";
    dlclose(handle);
    return false;
  }
  const MCHAR* text = description();
  // Recorded before its classes are added, so the destructor will detach and close it. A class the
  // registry refuses costs a log line, not the library.
  loaded.push_back({path, text ? text : "", handle});
  for (int i = 0, n = number(); i < n; i++) {
    std::string problem;
    if (!classes.add(classDesc(i), path, problem)) log << path << ": class " << i << " refused: " << problem << "\n";
  }
  return true;
}

int HostPluginManager::loadFolder(const std::string& folder, std::ostream& log) {
  std::error_code ec;
  const std::vector<std::string> files = librariesOf(folder, ec);
  if (ec) {
    log << folder << ": not a readable folder: " << ec.message() << "\n";
    return 0;
  }
  int n = 0;
  // Each success adds 1; a refused library does not stop the ones after it.
  for (const std::string& f : files) n += load(f, log, true);
  return n;
}

int HostPluginManager::loadStartupLibraries(const std::string& folder, std::ostream& log) {
  std::error_code ec;
  int n = 0;
  for (const std::string& f : librariesOf(folder, ec)) {
    std::string why;
    // The file check comes first because the symbol reader expects a file that passed it.
    if (!checkLibraryFile(f.c_str(), why) || !definesDynamicSymbol(f, "CanAutoDefer")) continue;
    // Compares the files themselves, so a library loaded earlier under another spelling of its
    // path is recognised.
    const bool already = std::any_of(loaded.begin(), loaded.end(), [&](const Library& l) {
      return std::filesystem::equivalent(l.path, f, ec);
    });
    if (already || !load(f, log, true)) continue;
    // A successful load appends its library, so the last entry is the one just loaded.
    auto canAutoDefer = entry<AttachFn>(loaded.back().handle, "CanAutoDefer");
    // If three libraries answer 0, 1 and 0, the count is 2 and all three stay loaded.
    n += canAutoDefer && canAutoDefer() == 0;
  }
  return n;
}

std::string folderBesideProgram(const std::string& sub) {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so one byte is kept back for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return sub;
  self[n] = 0;
  // Steps up twice, from the program to its folder and then to the parent: /build/probe/hostprobe
  // with "hostplugins" gives /build/hostplugins.
  return (std::filesystem::path(self).parent_path().parent_path() / sub).string();
}
