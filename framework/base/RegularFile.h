// The one check every file named by outside input passes before it is read
// (IES profiles, Ptex textures, lens files, image lists, meshes, shader
// sources, MetaSL projects, bitmaps, the tools' inputs): only a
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

// A reason of openRegularFile or readRegularFile as the predicate of a
// sentence about the file: "is not a regular file", "cannot be read (...)".
inline std::string fileReasonPredicate(const std::string& why) {
  return why.rfind("not ", 0) == 0 || why.rfind("larger ", 0) == 0 ? "is " + why : why;
}

// Up to `n` bytes of the open file `fd` into `buffer`: the count read (0 at
// the end), or -1 with "cannot be read (<system reason>)" in `why` -- the
// error a failing disk or mount gives after the open (EIO), reported instead
// of looking like the end of the file.
inline long readRegularBytes(int fd, char* buffer, size_t n, std::string& why) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) return long(got);
    if (errno == EINTR) continue;
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
    return -1;
  }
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
    const long n = readRegularBytes(fd, buffer, sizeof(buffer), why);
    if (n < 0) {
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
