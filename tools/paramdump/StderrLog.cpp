/*
 * Pairs a loading error with the reason that follows it: error() holds its text in pendingError,
 * detail() appends to it and prints, and the other calls print it bare.
 */
#include "tools/paramdump/StderrLog.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The formatted message without its line end.
std::string format(const char* fmt, va_list args) {
  // Longer messages are cut to 1023 characters.
  char buf[1024];
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  std::string text = buf;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

void StderrLog::print(const std::string& line) {
  // insert() reports false for a line already in the set.
  if (!printed.insert(line).second) return;
  std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str());
}

void StderrLog::flush() {
  if (pendingError.empty()) return;
  print(pendingError);
  pendingError.clear();
}

void StderrLog::status(const char*, ...) { flush(); }

void StderrLog::detail(const char* fmt, ...) {
  if (pendingError.empty()) return;
  va_list args;
  va_start(args, fmt);
  const std::string reason = format(fmt, args);
  va_end(args);
  pendingError += ": " + reason;
  flush();
}

void StderrLog::warning(const char* fmt, ...) {
  // Goes first, so that a waiting error keeps its place before the warning.
  flush();
  va_list args;
  va_start(args, fmt);
  print(format(fmt, args));
  va_end(args);
}

void StderrLog::error(const char* fmt, ...) {
  flush();
  va_list args;
  va_start(args, fmt);
  pendingError = format(fmt, args);
  va_end(args);
}
