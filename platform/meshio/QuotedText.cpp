#include "platform/meshio/QuotedText.h"

namespace TUtils {

std::string cutQuoted(const std::string& text) {
  if (text.size() <= maxQuotedLength) return text;
  size_t end = maxQuotedLength;
  // Back off over continuation bytes so that the prefix stays valid UTF-8.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
  return text.substr(0, end) + "...";
}

}  // namespace TUtils
