/*
 * Wraps one stdio stream, keeping the error of the open for failed() and gathering write errors
 * until close().
 */
#include "sh/ShTextFile.h"

#include <cerrno>
#include <cstring>

namespace TUtils {

ShTextFile::ShTextFile(const char* p) : path(p ? p : "") {
  f = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
  if (!f) {
    openError = path.empty() ? ENOENT : errno;
    return;
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
}

ShTextFile::~ShTextFile() {
  if (f) std::fclose(f);
}

bool ShTextFile::failed(std::string& failure) const {
  failure = "cannot create \"" + path + "\" (" + std::strerror(openError) + ")";
  return false;
}

bool ShTextFile::close(std::string& failure) {
  if (!f) return failed(failure);
  int error = std::ferror(f) ? (errno ? errno : EIO) : 0;
  // fclose flushes what is still buffered, so a full disk may show only here; an earlier stream
  // error keeps precedence.
  if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
  f = nullptr;
  if (!error) return true;
  failure = "cannot write \"" + path + "\" (" + std::strerror(error) + ")";
  return false;
}

}  // namespace TUtils
