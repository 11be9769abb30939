// The plug-in's string resources and its message boxes. loadResString
// hands out four buffers in turn, so up to four texts stay valid at once.
// Host thread (message boxes) and render thread (the export's failures),
// never at once.
#pragma once

namespace hairtr {

enum StringID : int {
  s_className = 101,
  s_libDescription = 102,
  s_noInterface = 103,
  s_error = 104,
  s_exception = 105,
  s_exportFailed = 106,
  s_exportThrew = 107,
  s_movingThrew = 108,
  s_staticThrew = 109,
  s_pathTooLong = 110,
};

void registerStrings();
// The string, or null when the module is not known yet or has no such string.
const char* loadResString(int id);
// An OK box with text and caption from the resources.
void showMessage(int text, int caption);
// printf into the host's debug output.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hairtr
