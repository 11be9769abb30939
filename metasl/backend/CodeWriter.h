// The indented, printf-style writer through which a compilation writes all of
// its GLSL text. Its line discipline: writeLine breaks the line BEFORE its
// text, so the text stays open and later write calls continue it; a line ends
// only at the next writeLine or newLine. The indentation (indentUnit, depth
// times) goes before the first text of a line; line breaks inside a text do
// not count as line starts. The stream is not owned and must outlive the
// writer, which flushes it when destroyed. Reports nothing; stream errors stay
// in the stream. One compilation, one thread.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace quarn {

class CodeWriter {
public:
  CodeWriter(std::ostream& stream, std::string indentUnit);
  ~CodeWriter();
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;

  // A null format writes no text; the operation's break and indentation still happen.
  CodeWriter& write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CodeWriter& writeLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CodeWriter& newLine();
  CodeWriter& indent();
  CodeWriter& unindent();  // no lower bound: below 0 lines start unindented

  // The formatted text, whole at any length; empty for a null format.
  static std::string formatText(const char* format, va_list arguments);

  int32_t getDepth() const { return depth; }

private:
  void writeIndentation();

  std::ostream* stream;
  std::string indentUnit;
  int32_t depth = 0;
  bool atLineStart = true;
};

}  // namespace quarn
