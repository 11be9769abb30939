/*
 * Builds pre-pass file names in fixed-size buffers. sssFrameFileName either copies the name or has
 * insertBeforeExtension place the frame number in it; both write through append, which keeps the
 * text terminated and reports a cut that ends up as a warning.
 */
#include "shading/sss/SSSFileName.h"

#include "platform/core/ProgressCallback.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {

// Appends `from` (at most `count` characters) to out[at..size); false when cut.
bool append(char* out, int size, int& at, const char* from, size_t count) {
  // Needs at to be below size, so that the terminator still fits after a cut.
  bool whole = true;
  for (size_t i = 0; i < count && from[i]; i++) {
    if (at >= size - 1) {
      whole = false;
      break;
    }
    out[at++] = from[i];
  }
  out[at] = 0;
  return whole;
}

}  // namespace

bool insertBeforeExtension(const char* path, const char* text, char* out, int size) {
  if (!out || size <= 0) return false;
  // Written before path is read, so out must not overlap path.
  out[0] = 0;
  if (!path) path = "";
  if (!text) text = "";
  const size_t n = std::strlen(path);
  size_t dot = n;  // no extension: the text goes at the end
  // A separator ends the scan, so "a.b/map" has no extension. Index 0 is not tested, so a leading
  // dot as in ".map" starts none either.
  for (size_t i = n; i-- > 1;) {
    const char c = path[i];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  int at = 0;
  bool whole = append(out, size, at, path, dot);
  // append comes first so that it runs even after a cut, and whole keeps the earlier failure.
  whole = append(out, size, at, text, std::strlen(text)) && whole;
  whole = append(out, size, at, path + dot, n - dot) && whole;
  return whole;
}

void sssFrameFileName(const char* name, int frame, bool rtMode, char* out, ProgressCallback* log, const char* owner) {
  bool whole;
  if (rtMode) {
    out[0] = 0;
    int at = 0;
    whole = append(out, sssFileNameBytes, at, name ? name : "", name ? std::strlen(name) : 0);
  } else {
    char number[16];
    // Pads to four digits without cutting longer numbers: with frame 12, "map.ext" becomes
    // "map0012.ext".
    std::snprintf(number, sizeof number, "%04i", frame);
    whole = insertBeforeExtension(name, number, out, sssFileNameBytes);
  }
  if (!whole && log)
    log->warning("%s: the pre-pass file name is longer than %d characters and is cut to \"%s\"\n",
                 owner ? owner : "", sssFileNameBytes - 1, out);
}

}  // namespace TUtils
