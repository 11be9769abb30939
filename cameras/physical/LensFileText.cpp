/*
 * Reads lens files line by line and parses their numbers in two ways: parseProfileNumber wants the
 * whole text to be a plain decimal, while scanNumber takes a numeric start and ignores the rest.
 * On failure the number functions leave their output untouched.
 */
#include "cameras/physical/LensFileText.h"

#include "framework/base/RegularFile.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace TUtils {

LensTextFile::LensTextFile(const char* path) {
  const int fd = openRegularFile(path, maxFileBytes, "a lens file", failure);
  if (fd < 0) return;
  file = ::fdopen(fd, "r");
  // Without a stream nothing else owns the descriptor, so it is closed here.
  if (!file) {
    ::close(fd);
    failure = "cannot be opened";
  }
}

bool LensTextFile::readLine(char line[lineCapacity]) {
  if (!file || !std::fgets(line, lineCapacity, file)) return false;
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  return true;
}

bool parseProfileNumber(const char* text, double& out) {
  if (!*text) return false;
  const char* c = text;
  double sign = 1;
  if (*c == '+' || *c == '-') sign = *c++ == '-' ? -1 : 1;
  double v = 0;
  // No exponent is understood: "1e3" stops at the e and is refused below.
  for (; *c >= '0' && *c <= '9'; c++) v = v * 10 + (*c - '0');
  if (*c == '.') {
    c++;
    double w = 0.1;
    for (; *c >= '0' && *c <= '9'; c++) {
      v += (*c - '0') * w;
      w *= 0.1;
    }
  }
  if (*c || !std::isfinite(v)) return false;
  out = sign * v;
  return true;
}

bool scanNumber(const char* word, double& out) {
  // Decimal only: a sign, then a digit or a decimal point followed by one.
  const char* c = word;
  if (*c == '+' || *c == '-') c++;
  if (!((*c >= '0' && *c <= '9') || (*c == '.' && c[1] >= '0' && c[1] <= '9'))) return false;
  if (*c == '0' && (c[1] == 'x' || c[1] == 'X')) {  // the decimal 0; strtod would read hexadecimal
    out = word[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  char* end = nullptr;
  const double v = std::strtod(word, &end);
  // A value such as 1e999 becomes infinite and is refused.
  if (end == word || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool truncateToInt(double value, int& out) {
  // The bounds lie one beyond the int range because the cast drops the fraction: 2147483647.9
  // still gives 2147483647. A NaN fails the comparison.
  if (!(value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0)) return false;
  out = int(value);
  return true;
}

void lensDiagnostic(bool verbose, const char* format, ...) {
  if (!verbose) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::fputs(text, stdout);
}

}  // namespace TUtils
