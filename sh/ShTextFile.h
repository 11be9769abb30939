// A text file the exports write: created on open, buffered, and checked
// when closed, so that a file that could not be created or written is
// answered with its path. One thread.
#pragma once
#include <cstdio>
#include <string>

namespace TUtils {

class ShTextFile {
public:
  explicit ShTextFile(const char* path);
  ShTextFile(const ShTextFile&) = delete;
  ShTextFile& operator=(const ShTextFile&) = delete;
  ~ShTextFile();

  bool isOpen() const { return f != nullptr; }
  FILE* stream() { return f; }
  // False with "cannot create "<path>" (<reason>)" in `failure`.
  bool failed(std::string& failure) const;
  // Closes the file: true when every byte was written, else false with
  // "cannot write "<path>" (<reason>)" in `failure`.
  bool close(std::string& failure);

private:
  std::string path;
  FILE* f = nullptr;
  int openError = 0;
};

}  // namespace TUtils
