/*
 * Adds frame numbers to file names, cuts them off again and compares names from the end.
 */
#include "sh/ShFileNames.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace TUtils {

void appendFrameNumber(CharString& path, int frame) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%04i", frame);
  path.append(digits);
}

bool stripFrameSuffix(CharString& name) {
  const int n = name.length();
  if (n < 5) return false;
  const char* text = name.ptr();
  int keep = n - 5;
  bool framed = false;
  // Nine characters are needed for the index n - 9 to be valid. For shot0012.trsh n is 13, the
  // digits lie at 4 to 7 and "shot" is kept.
  if (n > 8) {
    framed = true;
    for (int i = n - 9; i < n - 5; i++)
      if (text[i] < '0' || text[i] > '9') framed = false;
    if (framed) keep = n - 9;
  }
  // Copied into a string first, because text points into the name being replaced.
  name = std::string(text, size_t(keep)).c_str();
  return framed;
}

bool sameFileName(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (size_t i = std::strlen(a), j = std::strlen(b); i > 0 && j > 0; i--, j--) {
    const char c = a[i - 1];
    if (c == '/' || c == '\\') break;
    if (c != b[j - 1]) return false;
  }
  return true;
}

}  // namespace TUtils
