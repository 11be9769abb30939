/*
 * Tests the reference-counted error reports: building one from a printf-style format, chaining
 * reports through cause, formatting the chain as text and handing it to a progress object. A
 * report from makeErrorReport starts with one reference, which the test must give back with
 * release(). Assigning cause hands that reference to the outer report, whose last release also
 * releases the cause. A test that needs the cause afterwards therefore takes a reference of its
 * own first.
 */
#include "shading/brdflib/ErrorReport.h"
#include "platform/core/RecordingProgress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TUtils {
namespace {

// The '#' bytes past length catch an overrun inside the string's own storage. strnlen stops at
// length, so a missing terminator gives a text one character too long and fails the comparison
// instead of reading on.
std::string format(const ErrorReport* r, int length) {
  std::string buffer(size_t(length) + 8, '#');
  formatErrorReport(r, buffer.data(), length);
  EXPECT_EQ(buffer[size_t(length)], '#') << "nothing written past the length";
  return buffer.substr(0, strnlen(buffer.data(), size_t(length)));
}

TEST(ErrorReportTest, NewReportIsEmptyWithOneReference) {
  ErrorReport r;
  EXPECT_EQ(r.context, nullptr);
  EXPECT_STREQ(r.message, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.cause, nullptr);
  EXPECT_EQ(r.refCount, 1);
}

TEST(ErrorReportTest, MakeFormatsTheMessage) {
  ErrorReport* r = nullptr;
  makeErrorReport(r, "GLSL", -1, "Could not compile %s (%d errors)", "shader graph", 3);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->message, "Could not compile shader graph (3 errors)");
  EXPECT_STREQ(r->context, "GLSL");
  EXPECT_EQ(r->code, -1);
  EXPECT_EQ(r->cause, nullptr);
  EXPECT_EQ(r->refCount, 1);
  r->release();

  ErrorReport* empty = nullptr;
  makeErrorReport(empty, nullptr, 2, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->message, "");
  empty->release();
}

TEST(ErrorReportTest, LongMessageIsCutAt511Characters) {
  const std::string longText(700, 'x');
  ErrorReport* r = nullptr;
  makeErrorReport(r, nullptr, 0, "%s", longText.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::strlen(r->message), 511u);
  r->release();
}

TEST(ErrorReportTest, FormatsAChainAndCutsToTheBuffer) {
  ErrorReport* second = nullptr;
  makeErrorReport(second, nullptr, 0, "No shader file specified");
  ErrorReport* first = nullptr;
  makeErrorReport(first, "MtlGLSL", -1, "Could not load shader");
  first->cause = second;

  struct Case {
    const ErrorReport* holder;
    int length;
    const char* text;
  };
  // The length includes the terminator: "[MtlGLSL]" is 9 characters and fills 10 bytes. The first
  // line with its newline is 32 characters, so 33 cuts exactly before the cause's text.
  const Case cases[] = {
      {first, 256, "[MtlGLSL] Could not load shader\nNo shader file specified"},
      {first, 10, "[MtlGLSL]"},
      {first, 33, "[MtlGLSL] Could not load shader\n"},
      {first, 1, ""},
      {second, 256, "No shader file specified"},
      {nullptr, 64, "No error"},
      {nullptr, 4, "No "},
      {nullptr, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.holder, c.length), c.text) << "length " << c.length;

  char untouched[2] = {'#', '#'};
  formatErrorReport(first, untouched, 0);
  EXPECT_EQ(untouched[0], '#') << "a zero length writes nothing";
  first->release();  // releases the cause too (leak check)
}

TEST(ErrorReportTest, ReleaseDeletesOnTheLastReference) {
  ErrorReport* cause = nullptr;
  makeErrorReport(cause, nullptr, 0, "cause");
  cause->addRef();  // held by us and by the report below
  ErrorReport* r = nullptr;
  makeErrorReport(r, nullptr, 0, "outer");
  r->cause = cause;
  // The outer count goes from 1 to 0, which takes the cause from 2 to 1, so its fields can still
  // be read below.
  r->release();
  EXPECT_EQ(cause->refCount, 1);
  EXPECT_STREQ(cause->message, "cause");
  cause->release();
}

TEST(ErrorReportTest, LogHandsTheChainToTheProgressOnce) {
  ErrorReport* cause = nullptr;
  makeErrorReport(cause, nullptr, -1, "Cannot open IES profile \"%s\"", "/x/lamp.ies");
  ErrorReport* r = nullptr;
  makeErrorReport(r, "LightIES", -1, "Could not load");
  r->cause = cause;
  RecordingProgress progress;
  logErrorReport(&progress, r);
  logErrorReport(&progress, nullptr);  // no report: nothing
  logErrorReport(nullptr, r);          // no progress object: nothing
  std::vector<std::string> errors;
  for (const RecordingProgress::Entry& e : progress.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineError) errors.push_back(e.text);
  // Three calls leave one error entry: both reports of the chain arrive as a single text, and
  // neither null call adds another.
  ASSERT_EQ(errors.size(), 1u);
  // The logged text ends in a newline, which formatErrorReport does not put after the last report.
  EXPECT_EQ(errors[0], "[LightIES] Could not load\nCannot open IES profile \"/x/lamp.ies\"\n");
  r->release();
}

}  // namespace
}  // namespace TUtils
