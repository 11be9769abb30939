// The pieces of the device-selection string: cutting it into tokens at a set
// of separator characters, and reading a decimal integer from a token as a
// formatted stream extraction does. Pure functions; any thread.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace TUtils {

// The separators of the selection string.
inline constexpr const char* kSelectionSeparators = ",{}";

// The non-empty pieces of `text` between characters of `separators`.
std::vector<std::string> splitTokens(const std::string& text, const std::string& separators);
// (value, ok): the integer at the start of `token` (leading white space
// skipped, an optional sign, digits up to the first other character); ok is
// false when none can be read or it does not fit an int.
std::pair<int, bool> parseInteger(const std::string& token);

}  // namespace TUtils
