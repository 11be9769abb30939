/*
 * Walks one cursor over the file's bytes, first by lines for the keyword part, then by words for
 * the numbers. Line ends count as white space between words, so a list of numbers may run over
 * several lines. A refused word has already been passed, so a caller has to stop at the first
 * false; the output value is then unchanged.
 */
#include "lights/iesprofile/IESTextReader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace TUtils {

namespace {

// White space as the C locale has it.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool IESTextReader::nextLine(std::string_view& line) {
  if (pos >= text.size()) return false;
  const size_t room = lineBufferLength - 1;
  size_t end = pos;
  // The line end counts towards the 511 characters: 600 characters and their newline come as
  // pieces of 511 and 90.
  while (end < text.size() && end - pos < room) {
    if (text[end++] == '\n') break;
  }
  line = text.substr(pos, end - pos);
  pos = end;
  return true;
}

bool IESTextReader::nextWord(std::string_view& word) {
  while (pos < text.size() && isBlank(text[pos])) pos++;
  const size_t start = pos;
  while (pos < text.size() && !isBlank(text[pos])) pos++;
  word = text.substr(start, pos - start);
  // The word is empty only when nothing but white space was left.
  return !word.empty();
}

bool IESTextReader::nextInt(int& value) {
  std::string_view word;
  if (!nextWord(word)) return false;
  bool negative = false;
  if (word[0] == '+' || word[0] == '-') {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  int base = 10;
  // So 0x1F reads as 31 and 010 as 8, while a lone 0 stays decimal.
  if (word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  } else if (word.size() > 1 && word[0] == '0') {
    base = 8;
    word.remove_prefix(1);
  }
  // from_chars takes no sign of its own here: the one above was the word's.
  if (word.empty() || word[0] == '+' || word[0] == '-') return false;
  long long magnitude = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), magnitude, base);
  // The whole word must be used up: 3.5 stops at the point and is refused.
  if (error != std::errc() || end != word.data() + word.size()) return false;
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max()) return false;
  value = int(signedValue);
  return true;
}

bool IESTextReader::nextFloat(float& value) {
  std::string_view word;
  if (!nextWord(word)) return false;
  if (word[0] == '+') word.remove_prefix(1);
  if (word.empty() || word[0] == '+') return false;
  float parsed = 0;
  const auto [end, error] =
      std::from_chars(word.data(), word.data() + word.size(), parsed, std::chars_format::general);
  // from_chars accepts inf and nan as words, hence the finite test; 1e39 already fails as out of
  // range.
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace TUtils
