// What the two lens-file readers share: a text file that closes itself on
// every path, lines of at most 1023 characters, the two number syntaxes and
// the bounded diagnostic lines.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace TUtils {

class LensTextFile {
public:
  static constexpr int lineCapacity = 1024;  // 1023 characters and the terminator
  // Lens files are measurements of a few thousand points: 64 MiB is far beyond any.
  static constexpr uint64_t maxFileBytes = uint64_t(64) << 20;
  // Only a regular file of at most maxFileBytes opens (openRegularFile); else why() says why not.
  explicit LensTextFile(const char* path);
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
  const char* why() const { return failure.c_str(); }

private:
  std::FILE* file = nullptr;
  std::string failure;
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
