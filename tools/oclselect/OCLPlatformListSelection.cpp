// The device-selection string of OCLPlatformList: building it from the
// groups, reading it back into them, and the texts of the reader's results.
#include "tools/oclselect/OCLPlatformList.h"
#include "tools/oclselect/SelectionTokens.h"

#include <algorithm>

namespace TUtils {

// Groups without devices get an entry too: an empty CPU group and two GPUs, the second off, give
// "{A,CPU};{A,GPU,1,0};".
std::string OCLPlatformList::buildSelection() const {
  std::string text;
  for (int g = 0; g < groups.count(); g++) text += groups[g]->toString() + ";";
  return text;
}

int OCLPlatformList::parseSelection(const std::string& text) {
  if (text.empty()) return SELECTION_EMPTY;
  cl_int countError = CL_SUCCESS;
  // This refreshes platformCount and platformIds, while the groups keep what enumerate read.
  const int idError = queryPlatforms(countError);
  if (countError != CL_SUCCESS) return SELECTION_NO_PLATFORMS;
  if (idError != CL_SUCCESS) return idError;
  std::vector<std::string> names;
  for (cl_platform_id platform : platformIds) {
    std::string name;
    if (readPlatformName(platform, name) != CL_SUCCESS) return SELECTION_PLATFORM_NAME_UNREADABLE;
    names.push_back(name);
  }
  // ";" is no separator, so after "}" it becomes a token of its own. "{A,CPU};{A,GPU,1,0};" gives
  // entries at tokens 0 to 2 and 3 to 7.
  const std::vector<std::string> tokens = splitTokens(text, kSelectionSeparators);
  size_t first = 0;
  while (first < tokens.size()) {
    size_t last = first;
    while (last < tokens.size() && tokens[last] != ";") last++;
    // Entries before the unterminated one have already been applied and stay so.
    if (last == tokens.size()) return SELECTION_MISSING_SEMICOLON;
    // Parsing into a temporary keeps a malformed entry from changing any flag of the groups.
    OCLDeviceGroup entry;
    if (entry.parse(tokens, first, last, names, platformIds)) {
      for (int g = 0; g < groups.count(); g++) {
        OCLDeviceGroup& group = *groups[g];
        if (group.platformName != entry.platformName || group.deviceType != entry.deviceType) continue;
        // The entry's devices were queried just now, so its count may differ from the group's; the
        // smaller one keeps both indexes in range.
        const cl_uint n = std::min(group.deviceCount, entry.deviceCount);
        for (cl_uint d = 0; d < n; d++) group.enabled[d] = entry.enabled[d];
        break;
      }
    }
    first = last + 1;
  }
  return SELECTION_OK;
}

std::string OCLPlatformList::errorText(int code) {
  switch (code) {
  case SELECTION_MISSING_SEMICOLON: return "missing semicolon";
  case SELECTION_PLATFORM_NAME_UNREADABLE: return "platform name does not exist";
  case SELECTION_NO_PLATFORMS: return "no platforms found";
  // SELECTION_EMPTY has no text of its own and ends here.
  default: return "unknown error";
  }
}

}  // namespace TUtils
