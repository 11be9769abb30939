// What the two lens-file readers share: a text file that closes itself on
// every path, lines of at most 1023 characters, the two number syntaxes and
// the bounded diagnostic lines.
#pragma once
#include <cstdio>

namespace TUtils {

class LensTextFile {
public:
  static constexpr int lineCapacity = 1024;  // 1023 characters and the terminator
  explicit LensTextFile(const char* path) : file(path ? std::fopen(path, "r") : nullptr) {}
  ~LensTextFile() { close(); }
  LensTextFile(const LensTextFile&) = delete;
  LensTextFile& operator=(const LensTextFile&) = delete;
  bool isOpen() const { return file != nullptr; }
  void close() {
    if (file) std::fclose(file);
    file = nullptr;
  }
  // The next line (a longer one continues as the next line), its trailing
  // carriage returns and line feeds removed; false at the end of the file.
  bool readLine(char line[lineCapacity]);

private:
  std::FILE* file;
};

// A .trlens number filling the whole text: an optional sign, decimal digits,
// optionally "." and more digits (both runs may be empty, but not the text).
bool parseProfileNumber(const char* text, double& out);
// A word that begins with a decimal floating-point number (characters after
// it are ignored); a value beyond the double range is no number.
bool scanNumber(const char* word, double& out);
// The number truncated to int; false when it lies outside the int range.
bool truncateToInt(double value, int& out);

// Prints one diagnostic line on standard output when `verbose` (formatted
// into 1024 bytes first, cut there).
void lensDiagnostic(bool verbose, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace TUtils
