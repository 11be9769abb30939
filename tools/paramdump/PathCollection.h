// Splits a ';'-separated folder list. An empty item ends the list, so "a;;b"
// gives only a and ";a" nothing; a trailing ';' is harmless. Items of any length.
#pragma once
#include <string>

class PathCollection {
public:
  explicit PathCollection(const char* list) : text(list ? list : "") {}
  // The next folder, or false when there is none.
  bool next(std::string& item);

private:
  std::string text;
  size_t position = 0;
};

// Drops leading blanks and tabs and shrinks every run of '/' or '\' to its last
// character, keeping the leading pair of a network path ("//" or "\\\\").
std::string cleanPluginPath(const std::string& path);
