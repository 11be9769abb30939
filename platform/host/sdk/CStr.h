// The host's character string: owned text with printf-style formatting.
// Values; no sharing between copies.
#pragma once
#include <cstdarg>
#include <string>

class CStr {
public:
  CStr() = default;
  CStr(const char* s) : text(s ? s : "") {}
  CStr(std::string s) : text(std::move(s)) {}
  const char* data() const { return text.c_str(); }
  operator const char*() const { return text.c_str(); }
  int Length() const { return int(text.size()); }
  bool isNull() const { return text.empty(); }
  // Replace the text with the formatted one.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  CStr& operator+=(const char* s) {
    text += s ? s : "";
    return *this;
  }
  bool operator==(const char* s) const { return text == (s ? s : ""); }
  const std::string& str() const { return text; }

private:
  std::string text;
};
using MSTR = CStr;
