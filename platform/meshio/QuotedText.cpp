/*
 * Cuts a quoted text first and escapes it second, so the limit counts the input's bytes and the
 * result can come out longer: each control byte grows to four characters.
 */
#include "platform/meshio/QuotedText.h"

namespace TUtils {

namespace {

std::string escapeControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole.
    if (c >= 0x20 && c != 0x7f) {
      out += ch;
      continue;
    }
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

std::string cutQuoted(const std::string& text) {
  if (text.size() <= maxQuotedLength) return escapeControls(text);
  size_t end = maxQuotedLength;
  // Back off over continuation bytes so that the prefix stays valid UTF-8.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
  return escapeControls(text.substr(0, end)) + "...";
}

}  // namespace TUtils
