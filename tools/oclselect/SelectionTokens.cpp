/*
 * Cuts text at separator characters and reads integers from the pieces, reporting failure through
 * a flag instead of an exception.
 */
#include "tools/oclselect/SelectionTokens.h"

#include <sstream>

namespace TUtils {

std::vector<std::string> splitTokens(const std::string& text, const std::string& separators) {
  std::vector<std::string> tokens;
  size_t start = text.find_first_not_of(separators);
  while (start != std::string::npos) {
    const size_t end = text.find_first_of(separators, start);
    tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    // Skipping a whole run of separators means "},{" yields no empty tokens.
    start = text.find_first_not_of(separators, end);
  }
  return tokens;
}

std::pair<int, bool> parseInteger(const std::string& token) {
  std::istringstream in(token);
  int value = 0;
  in >> value;
  // "1x" reads as 1, while ";" fails, which is how a missing flag is noticed.
  if (in.fail()) return {0, false};
  return {value, true};
}

}  // namespace TUtils
