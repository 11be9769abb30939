/*
 * Copies the text in one pass and swaps each completed reference for its value inside the output
 * built so far.
 */
#include "raycast/settings/EnvironmentVariables.h"

#include <cstdlib>

namespace TUtils {

std::string expandEnvironmentVariables(const char* text) {
  std::string out;
  if (!text) return out;
  bool dollar = false;
  size_t open = std::string::npos;  // where the "${" of the open reference starts in out
  for (const char* p = text; *p; p++) {
    const char c = *p;
    if (c == '}' && open != std::string::npos) {
      const std::string name = out.substr(open + 2);
      const char* value = std::getenv(name.c_str());
      out.resize(open);
      if (value) out += value;
      open = std::string::npos;
      // In "${A$}{B}" the "$" before the first "}" has been cut from out, so it must not pair with
      // the next "{".
      dollar = false;
      continue;
    }
    // The "$" is already the last character of out: for "a${B}" open becomes 1 and the name is
    // read from position 3.
    if (c == '{' && dollar) open = out.size() - 1;
    dollar = c == '$';
    out += c;
  }
  return out;
}

}  // namespace TUtils
