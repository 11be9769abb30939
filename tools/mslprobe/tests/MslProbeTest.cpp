// mslprobe on the back end's fixtures: the tree with its types and sizes and
// the five results as printed, the builder's messages on standard error,
// and a fixture that cannot be read refused in one line with the answer 1.
#include "tools/mslprobe/MslProbe.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Standard output and standard error are kept apart because the tests check which of the two a
// message goes to.
struct ProbeRun {
  int status;
  std::string out, err;
};

// The arguments are taken by value, since argv needs writable text. The program name goes in
// before any pointer is collected: inserting moves the strings, and pointers taken earlier would
// no longer be valid.
ProbeRun probe(std::vector<std::string> args) {
  args.insert(args.begin(), "mslprobe");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ProbeRun r;
  r.status = quarn::runMslProbe(int(argv.size()), argv.data());
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

std::string fixture(const std::string& name) {
  return std::string(TESK_SOURCE_DIR) + "/metasl/backend/tests/fixtures/" + name;
}

TEST(MslProbe, PrintsTheTreeTheTypesAndTheResults) {
  const struct {
    const char* fixture;
    std::vector<std::string> lines;  // each found in the output, in this order
    const char* errors;
  } cases[] = {
      {"call-graph.msltree",
       {"ASTTree\n", "      FunctionDefinitionNode\n", "            IdentifierNode \"h\"\n",
        "              FunctionCallNode \"f\" : float\n", "            FunctionCallNode \"g\" : none\n", "state names: result\n",
        "used functions: f, g, h, main\n", "type codes: -1, 0\n", "declarations: f (line 15), h (line 6)\n",
        "array parameters: \n"},
       ""},
      {"no-main.msltree", {"Could not find 'main' function!\n", "used functions: \n", "declarations: \n"}, ""},
      {"array-sizes.msltree",
       {"ArrayDimensionNode size 8\n", "ArrayDimensionNode size 4\n", "IntLiteralNode \"4\" : int\n",
        "VariableIdNode \"x\" : float[8]\n", "VariableIdNode \"z\" : float[]\n",
        "array parameters: f 8, g 4, h -1, k -1\n"},
       ""},
      {"type-codes.msltree", {"IndexExpressionNode : float3\n", "type codes: -1, 21, 24, 80\n"}, ""},
      {"unmatched.msltree", {"IdentifierNode \"kept1\"\n", "IdentifierNode \"kept2\"\n"},
       "Unmatched node ID\nUnmatched node ID\n"},
      {"literals.msltree",
       {"IntLiteralNode \"0x1F\" : int\n", "HalfLiteralNode \"0.5h\" : half\n", "StringLiteralNode \"final gather\" : none\n"}, ""},
      // Sub-modules first, each module's second list before its first.
      {"modules.msltree",
       {"ASTTree \"inner_first\"\n", "  ASTTree\n", "ASTTree \"lights_first\"\n",
        "ASTTree\n    SelectionExpressionNode : float3\n",
        "ASTTree \"root_second\"\n", "ASTTree \"root_first\"\n"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const ProbeRun r = probe({fixture(c.fixture)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.errors);
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = r.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << r.out;
      // After a missing line the search goes on from the last match, so one failure does not hide
      // the lines behind it.
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

TEST(MslProbe, RefusesWhatItCannotRead) {
  TUtils::TempFolder dir;
  // The misspelt class name stands on the third line of the text, which is the number the message
  // has to give.
  const std::string bad = dir.write("bad.msltree", "tree first\n0\n  IdentifierNod x\n");
  ProbeRun r = probe({bad});
  EXPECT_EQ(r.status, 1);
  // Nothing may reach standard output when the fixture is refused, since reading comes before any
  // printing.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, bad + ":3: unknown node kind \"IdentifierNod\"\n");
  r = probe({dir.file("none.msltree")});
  EXPECT_EQ(r.status, 1);
  // Only the beginning is compared, which leaves the rest of the message open.
  EXPECT_EQ(r.err.rfind(dir.file("none.msltree") + ": cannot be opened", 0), 0u) << r.err;
  r = probe({"-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("usage: mslprobe [-glsl | -whole | -lib LIBRARY] FIXTURE.msltree\n", 0), 0u);
  // The fixture has to be a readable one, because it is read before the library is loaded and
  // would otherwise be what fails.
  r = probe({"-lib", dir.file("none.so"), fixture("codegen-shader.msltree")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("mslprobe: cannot load " + dir.file("none.so") + ": ", 0), 0u) << r.err;
  // The first line break is also the last character, so the message is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
}

// Through the built library the whole compilation gives, for a fixture
// without user types, the text -whole puts together from the passes.
TEST(MslProbe, TheLibraryCompilesAFixtureAsTheProbesPassesDo) {
  const std::string f = fixture("codegen-shader.msltree");
  const ProbeRun whole = probe({"-whole", f});
  const ProbeRun lib = probe({"-lib", MSL_BACKEND_LIBRARY, f});
  EXPECT_EQ(lib.status, 0) << lib.err;
  EXPECT_EQ(lib.err, whole.err) << "the analysis's messages on standard error";
  // The library's text has this heading for user types, which -whole does not write. It is cut out
  // once and the two parts around it are joined; the result has to match -whole byte for byte.
  const std::string userSection = "//\n// Definitions of user defined types and constants\n//\n\n";
  const size_t at = lib.out.find(userSection);
  // The cut below needs a real position, so the test stops here if the heading is not found.
  ASSERT_NE(at, std::string::npos) << lib.out;
  EXPECT_EQ(lib.out.substr(0, at) + lib.out.substr(at + userSection.size()), whole.out);
}

}  // namespace
