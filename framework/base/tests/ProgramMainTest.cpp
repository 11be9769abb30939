// A program's main reports whatever escapes its work on one line naming the
// file, and exits 1.
#include "framework/base/ProgramMain.h"

#include <gtest/gtest.h>

#include <ios>
#include <stdexcept>

namespace {

TEST(ProgramMain, AnyExceptionIsOneLineNamingTheSubjectAndExitOne) {
  const struct {
    const char* what;
    void (*thrower)();
    std::string line;
  } cases[] = {
      {"a read error of a stream", [] { throw std::ios_base::failure("basic_filebuf::underflow error reading the file"); },
       "prog: scene.json: basic_filebuf::underflow error reading the file: iostream error"},
      {"out of memory", [] { throw std::bad_alloc(); }, "prog: scene.json: out of memory"},
      {"the framework's allocation text", [] { throw "8 bytes"; }, "prog: scene.json: out of memory: 8 bytes"},
      {"something not an exception", [] { throw 7; }, "prog: scene.json: an exception of unknown type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string subject = "scene.json";
    testing::internal::CaptureStderr();
    const int code = TUtils::runProgramMain("prog", subject, [&] {
      c.thrower();
      return 0;
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line + "\n");
    EXPECT_EQ(code, 1);
  }
  // Without an exception the body's own result stands; no subject yet names nothing.
  EXPECT_EQ(TUtils::runProgramMain("prog", "", [] { return 2; }), 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TUtils::runProgramMain("prog", "", []() -> int { throw std::runtime_error("early"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: early\n");
}

}  // namespace
