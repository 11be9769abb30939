/*
 * Formats in two passes, one measuring and one writing, so text of any length fits.
 */
#include "platform/host/sdk/CStr.h"

#include <cstdio>

void CStr::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void CStr::vprintf(const char* format, va_list args) {
  // The measuring pass uses up its list, hence the copy.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    text.clear();
    return;
  }
  text.resize(size_t(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(n));
}
