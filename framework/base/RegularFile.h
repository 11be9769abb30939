// The one check every file named by outside input passes before it is read
// (IES profiles, Ptex textures, lens files, image lists, meshes): only a
// regular file no larger than its reader's format can need is opened. A FIFO
// would block the open, a device (/dev/zero) never ends, a folder reads as
// nothing. The file is opened without blocking and checked on the open
// descriptor, so nothing put in its place between check and read passes.
// Any thread; no state. parameterLabel names the plug-in and the parameter
// in the message of a file that does not pass.
#pragma once
#include "framework/base/PluginDesc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace TUtils {

// The head of a message about one of a plug-in's parameters:
// `<class> "<name>": parameter "<param>"`.
inline std::string parameterLabel(::Plugin& plugin, const char* param) {
  PluginDesc* desc = plugin.getPluginDesc();
  const char* name = plugin.getPluginName();
  return std::string(desc && desc->getName() ? desc->getName() : "plug-in") + " \"" + (name ? name : "") +
         "\": parameter \"" + param + "\"";
}

// The descriptor of `path` opened for reading (blocking reads; the caller
// closes it) with its size in `size`; or -1 with the reason in `why`:
// "cannot be opened (<system reason>)", "not a regular file", or "larger than
// <maxBytes> bytes, more than <what> can need".
inline int openRegularFile(const char* path, uint64_t maxBytes, const char* what, std::string& why,
                           uint64_t* size = nullptr) {
  if (!path || !path[0]) return why = "cannot be opened (no file name)", -1;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return why = std::string("cannot be opened (") + std::strerror(errno) + ")", -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return why = "not a regular file", -1;
  }
  if (uint64_t(st.st_size) > maxBytes) {
    ::close(fd);
    char text[160];
    std::snprintf(text, sizeof(text), "larger than %llu bytes, more than %s can need", (unsigned long long)maxBytes,
                  what);
    return why = text, -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = uint64_t(st.st_size);
  return fd;
}

// The whole of a regular file of at most `maxBytes` in `bytes`; false with the
// reason in `why` (as openRegularFile, or "cannot be read (<system reason>)").
inline bool readRegularFile(const char* path, uint64_t maxBytes, const char* what, std::string& bytes,
                            std::string& why) {
  uint64_t size = 0;
  const int fd = openRegularFile(path, maxBytes, what, why, &size);
  if (fd < 0) return false;
  bytes.clear();
  bytes.reserve(size_t(size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read (") + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // A file that grows while read stops at its bound too.
    if (bytes.size() + size_t(n) > maxBytes) {
      ::close(fd);
      bytes.clear();
      why = std::string("grew past its bound, more than ") + what + " can need, while read";
      return false;
    }
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

}  // namespace TUtils
