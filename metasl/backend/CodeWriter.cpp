#include "metasl/backend/CodeWriter.h"

#include <cstdio>
#include <ostream>
#include <vector>

namespace quarn {

namespace {

constexpr size_t kFirstBufferChars = 256;

}  // namespace

CodeWriter::CodeWriter(std::ostream& stream, std::string indentUnit)
    : stream(&stream), indentUnit(std::move(indentUnit)) {}

CodeWriter::~CodeWriter() { stream->flush(); }

// A va_list may be walked once: every pass formats from a copy of its own.
// The first pass's answer is the text's full length, so a second pass into a
// buffer of that size writes it whole.
std::string CodeWriter::formatText(const char* format, va_list arguments) {
  if (!format) return {};
  std::vector<char> buffer(kFirstBufferChars + 1);
  for (;;) {
    va_list pass;
    va_copy(pass, arguments);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, pass);
    va_end(pass);
    if (length < 0) return {};  // an encoding error: no text
    if (size_t(length) < buffer.size()) return std::string(buffer.data());  // up to the first terminator
    buffer.assign(size_t(length) + 1, '\0');
  }
}

void CodeWriter::writeIndentation() {
  if (!atLineStart) return;
  for (int32_t i = 0; i < depth; ++i) *stream << indentUnit;
  atLineStart = false;
}

CodeWriter& CodeWriter::write(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = formatText(format, arguments);
  va_end(arguments);
  writeIndentation();
  *stream << text;
  return *this;
}

CodeWriter& CodeWriter::writeLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = formatText(format, arguments);
  va_end(arguments);
  *stream << '\n';
  atLineStart = true;
  writeIndentation();
  *stream << text;
  return *this;
}

CodeWriter& CodeWriter::newLine() {
  *stream << '\n';
  atLineStart = true;
  return *this;
}

CodeWriter& CodeWriter::indent() {
  ++depth;
  return *this;
}

CodeWriter& CodeWriter::unindent() {
  --depth;
  return *this;
}

}  // namespace quarn
