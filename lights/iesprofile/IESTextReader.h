// The IES reader's view of a file's bytes: lines of at most 511 characters
// (a longer line comes as several, as a 512-byte line buffer reads it), then
// a stream of numbers separated by white space. A number is one whole word:
// a word that is not a number of the asked kind, or a non-finite value, is
// refused, and the read does not go on past it. Numbers are parsed the same
// whatever the process's locale. Owns nothing but a view; one thread.
#pragma once
#include <string_view>

namespace TUtils {

class IESTextReader {
public:
  static constexpr int lineBufferLength = 512;

  explicit IESTextReader(std::string_view bytes) : text(bytes) {}

  // The next line, its end of line included when it fits; false at the end.
  bool nextLine(std::string_view& line);
  // The next word as an integer: a sign, then hexadecimal after 0x or 0X,
  // octal after a leading 0, else decimal.
  bool nextInt(int& value);
  // The next word as a finite number.
  bool nextFloat(float& value);

private:
  bool nextWord(std::string_view& word);

  std::string_view text;
  size_t pos = 0;
};

}  // namespace TUtils
