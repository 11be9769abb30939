// The one rule by which paramdump prints bytes outside ASCII: a parameter
// line whose name, string default and description hold Windows-1252 bytes
// prints each of them as \x and two lower-case hex digits, and the ASCII
// around them, backslashes included, unchanged.
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskParameterType.h"
#include "tools/paramdump/InfoHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace TUtils;

namespace {

std::string printed(void (*print)(FILE*)) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  print(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(ParamdumpText, BytesOutsideAsciiPrintAsHexEscapes) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"plain", "plain"},
               {"the bitmap\x92s file", "the bitmap\\x92s file"},
               {"\x93quoted\x94", "\\x93quoted\\x94"},
               {"\xff\x80", "\\xff\\x80"},
               {"a\\x92 as written", "a\\x92 as written"},
               {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    static const char* text;
    text = c.text;
    EXPECT_EQ(printed([](FILE* out) { printText(out, text); }), c.expected);
  }
  EXPECT_EQ(printed([](FILE* out) { printText(out, nullptr); }), "");
}

TEST(ParamdumpText, ParameterLineEscapesNameDefaultAndDescription) {
  EXPECT_EQ(printed([](FILE* out) {
              TeskParameterDescRecord r{};
              r.name = "strand\x92s";
              r.type = PARAM_STRING;
              r.count = -1;
              r.stringDefault = "caf\xe9";
              r.description = "The hair\x92s colour";
              InfoHost::printParameter(out, r);
            }),
            "  strand\\x92s: string = \"caf\\xe9\", The hair\\x92s colour\n");
}

}  // namespace
