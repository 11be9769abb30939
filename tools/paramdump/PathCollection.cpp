/*
 * Walks a folder list one item at a time, with position as the only state between calls, and
 * tidies the paths made from it.
 */
#include "tools/paramdump/PathCollection.h"

bool PathCollection::next(std::string& item) {
  if (position >= text.size()) return false;
  size_t end = text.find(';', position);
  if (end == std::string::npos) end = text.size();
  if (end == position) {  // an empty item ends the iteration
    position = text.size();
    return false;
  }
  item = text.substr(position, end - position);
  // After the last item this is one past the end: "a" leaves 2.
  position = end + 1;
  return true;
}

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string cleanPluginPath(const std::string& path) {
  size_t start = path.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  std::string p = path.substr(start);
  std::string out;
  size_t i = 0;
  // A third separator goes: "///x" gives "//x".
  if (p.size() >= 2 && isSeparator(p[0]) && p[0] == p[1]) {
    out += p[0];  // the first of a network path's pair survives
    i = 1;
  }
  for (; i < p.size(); i++) {
    if (isSeparator(p[i]) && i + 1 < p.size() && isSeparator(p[i + 1])) continue;
    out += p[i];
  }
  return out;
}
