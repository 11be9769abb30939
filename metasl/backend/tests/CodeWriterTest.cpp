/*
 * Runs chains of writer calls on a string stream and compares the whole resulting text, so one
 * stray break, tab or lost character fails a case. A table covers line breaks, indentation and
 * null formats; a second test covers formatted texts from 256 characters up to several thousand.
 * Both go through one helper that gives each chain a new writer with a tab as its indentation
 * unit, so no depth or line state carries over between cases.
 */
#include "metasl/backend/CodeWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using quarn::CodeWriter;

namespace {

// The inner block destroys the writer before the stream is read, so the result is the text as it
// stands once the writer is gone.
std::string written(const std::function<void(CodeWriter&)>& steps) {
  std::ostringstream out;
  {
    CodeWriter writer(out, "\t");
    steps(writer);
  }
  return out.str();
}

const char* const kNoFormat = nullptr;

}  // namespace

TEST(CodeWriter, LineDisciplineAndIndentation) {
  const struct {
    const char* label;
    std::function<void(CodeWriter&)> steps;
    std::string expected;
  } cases[] = {
      {"writeLine breaks before its text at depth 2; write continues; newLine then write starts a fresh line",
       [](CodeWriter& w) { w.indent().indent().writeLine("a = %d;", 1).write(" b").newLine().write("c"); },
       "\n\t\ta = 1; b\n\t\tc"},
      {"write at the very start writes no break", [](CodeWriter& w) { w.write("x%s", "y"); }, "xy"},
      {"newLine then writeLine leaves an empty line", [](CodeWriter& w) { w.write("a").newLine().writeLine("b"); },
       "a\n\nb"},
      {"newLine then write does not", [](CodeWriter& w) { w.write("a").newLine().write("b"); }, "a\nb"},
      {"unindent below 0 writes no indentation until depth is above 0 again",
       [](CodeWriter& w) { w.unindent().writeLine("a").indent().writeLine("b").indent().writeLine("c"); },
       "\na\nb\n\tc"},
      {"a null format: writeLine still breaks and indents",
       [](CodeWriter& w) { w.indent().writeLine(kNoFormat).write("x"); }, "\n\tx"},
      {"a null format: write still indents", [](CodeWriter& w) { w.indent().write(kNoFormat).write("x"); }, "\tx"},
      {"line breaks inside a text start no line",
       [](CodeWriter& w) { w.indent().write("a\nb").write("c").writeLine("d"); }, "\ta\nbc\n\td"},
      {"a block as the code generator writes it",
       [](CodeWriter& w) {
         // The depth rises only after the brace's line is ended and falls before the closing brace
         // is written, so "a;" and "b;" get one tab and "}" gets none.
         w.writeLine("{").newLine().indent().write("a;").writeLine("b;").newLine().unindent().write("}").newLine();
       },
       "\n{\n\ta;\n\tb;\n}\n"},
      {"percent signs pass through %s", [](CodeWriter& w) { w.write("%s", "100%"); }, "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(written(c.steps), c.expected);
  }
}

TEST(CodeWriter, LongTextsComeOutWhole) {
  // The table below holds references to these strings, so they must outlive it.
  const std::string exact(256, 'e'), above(257, 'f'), thousand(1000, 'k');
  const struct {
    const char* label;
    const std::string& text;
  } arguments[] = {{"exactly the first buffer", exact}, {"one above it", above}, {"1000 characters", thousand}};
  for (const auto& a : arguments) {
    SCOPED_TRACE(a.label);
    EXPECT_EQ(written([&](CodeWriter& w) { w.write("%s", a.text.c_str()); }), a.text);
    // The angle brackets add two characters, so even the 256-character text is formatted to 258
    // here.
    EXPECT_EQ(written([&](CodeWriter& w) { w.indent().writeLine("<%s>", a.text.c_str()); }), "\n\t<" + a.text + ">");
  }

  // Ten "%s %d %f" groups, about 5000 characters: every argument is read
  // again on the second pass.
  std::string parts[10];
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    parts[i] = std::string(480, char('a' + i));
    // std::to_string prints a double as %f does: 0.5 gives "0.500000" on both sides.
    expected += parts[i] + " " + std::to_string(i * 1111) + " " + std::to_string(i + 0.5);
  }
  const std::string text = written([&](CodeWriter& w) {
    w.write("%s %d %f%s %d %f%s %d %f%s %d %f%s %d %f%s %d %f%s %d %f%s %d %f%s %d %f%s %d %f",  //
            parts[0].c_str(), 0, 0.5, parts[1].c_str(), 1111, 1.5, parts[2].c_str(), 2222, 2.5, parts[3].c_str(), 3333,
            3.5, parts[4].c_str(), 4444, 4.5, parts[5].c_str(), 5555, 5.5, parts[6].c_str(), 6666, 6.5,
            parts[7].c_str(), 7777, 7.5, parts[8].c_str(), 8888, 8.5, parts[9].c_str(), 9999, 9.5);
  });
  // Ten times 480 letters plus 137 characters of numbers and spaces make 4937.
  EXPECT_GT(text.size(), 4900u);
  EXPECT_EQ(text, expected);
}
