/*
 * Translates type names into the codes that InfoHost filters by, and pairs input texture codes
 * with output ones. Both name lookups share lookUp but keep separate tables, because one name can
 * have two codes: "float texture" is 13 as an input and 1001 as an output.
 */
#include "tools/paramdump/ParamTypeNames.h"

#include "framework/StringHashMap.h"
#include "tools/paramdump/InfoHost.h"

namespace {

struct NamedCode {
  const char* name;
  int code;
};

// The name "list", which parameterTypeName can return, has no entry, so looking it up gives
// anyParameterType.
const NamedCode inputTypes[] = {
    {"integer", 0},           {"float", 1},           {"double", 2},           {"bool", 3},
    {"vector", 4},            {"color", 5},           {"acolor", 6},           {"matrix", 7},
    {"transform", 8},         {"string", 9},          {"plugin", 10},          {"acolor texture", 11},
    {"float texture", 13},    {"integer texture", 14}, {"vector texture", 15}, {"matrix texture", 16},
    {"transform texture", 17},
};

const NamedCode outputTypes[] = {
    {"acolor texture", 1000}, {"float texture", 1001},  {"integer texture", 1002},
    {"vector texture", 1003}, {"matrix texture", 1004}, {"transform texture", 1005},
};

template <size_t N>
int lookUp(TUtils::StringHashMap<int>& table, const NamedCode (&names)[N], const char* name) {
  // The first call fills the caller's static table; later calls find it filled and go straight to
  // the search.
  if (table.count() == 0)
    for (const NamedCode& n : names) table.findOrAdd(n.name) = n.code;
  const auto* entry = table.findEntry(name);
  // An unknown name gives the same code as a filter that accepts each type, so a caller cannot
  // tell the two apart by the result.
  return entry ? entry->value : anyParameterType;
}

}  // namespace

int inputTypeCode(const char* name) {
  static TUtils::StringHashMap<int> table;
  return lookUp(table, inputTypes, name);
}

int outputTypeCode(const char* name) {
  static TUtils::StringHashMap<int> table;
  return lookUp(table, outputTypes, name);
}

int counterpartType(int code) {
  // Each row holds the input code, then the output code, and must agree with the tables above.
  // Either column can be searched: 14 gives 1002 and 1002 gives 14, while 4 is in no row and gives
  // 10000.
  static const int pairs[][2] = {{11, 1000}, {13, 1001}, {14, 1002}, {15, 1003}, {16, 1004}, {17, 1005}};
  for (const auto& p : pairs) {
    if (p[0] == code) return p[1];
    if (p[1] == code) return p[0];
  }
  return anyParameterType;
}
