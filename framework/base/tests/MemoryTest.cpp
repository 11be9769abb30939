// The allocator's failure path, debugPrintf and formatBuffer.
#include "framework/base/MemoryDiagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

std::vector<std::string> debugLines;
void recordDebugOutput(const char* text) { debugLines.push_back(text); }

// Sends debug output to debugLines for the length of one test. TearDown passes null so that the
// recorder does not stay installed for later tests.
class DebugOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    debugLines.clear();
    setDebugOutputSink(recordDebugOutput);
  }
  void TearDown() override { setDebugOutputSink(nullptr); }
};

// The size includes the terminator: with size 8, seven characters fit and 7 is returned, while an
// eighth is cut off and gives -1. A size of zero or less returns 0 and writes nothing.
TEST(FormatBuffer, CutsAtItsSizeAndSaysSo) {
  struct Case {
    int size;
    const char* text;
    int result;
    const char* kept;
  } cases[] = {
      {8, "1234567", 7, "1234567"},
      {8, "12345678", -1, "1234567"},
      {1, "abc", -1, ""},
      {2, "", 0, ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(formatBuffer(buf, c.size, "%s", c.text), c.result) << c.text;
    EXPECT_STREQ(buf, c.kept);
    // The last byte is zeroed even when the text is shorter: with size 2 and an empty text, buf[1]
    // started as x and must be 0 now.
    EXPECT_EQ(buf[c.size - 1], 0);
  }
  char untouched[4] = {'a', 'b', 'c', 0};
  EXPECT_EQ(formatBuffer(untouched, 0, "%s", "zzz"), 0);
  EXPECT_EQ(formatBuffer(untouched, -3, "%s", "zzz"), 0);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(DebugOutputTest, DebugPrintfKeepsTheFirst511Characters) {
  std::string text(600, 'q');
  debugPrintf("%s", text.c_str());
  ASSERT_EQ(debugLines.size(), 1u);
  EXPECT_EQ(debugLines[0], std::string(511, 'q'));
}

TEST_F(DebugOutputTest, FailedAllocationThrowsTheDiagnosticText) {
  volatile size_t huge = size_t(1) << 60;  // no heap can serve this
  std::string thrown;
  try {
    void* p = operator new(huge);
    operator delete(p);
  } catch (char* text) {
    // What arrives is a char pointer, which a handler for std::bad_alloc would not catch.
    thrown = text;
  }
  // 2^60 in full, not cut to 32 bits (which would print 0).
  unsigned long long inHeap = 0, freeSpace = 0;
  EXPECT_EQ(std::sscanf(thrown.c_str(),
                        "Memory allocation failure; 1152921504606846976 bytes requested; %llu bytes already in heap; "
                        "%llu bytes free heap space.",
                        &inHeap, &freeSpace),
            2)
      << thrown;
  // sscanf cannot report a mismatch after its last conversion, so the ending, 16 characters long,
  // is compared separately.
  EXPECT_EQ(thrown.substr(thrown.size() - 16), "free heap space.");
  ASSERT_EQ(debugLines.size(), 4u);
  EXPECT_EQ(debugLines[0], "[operator new] failed (size is 1152921504606846976)\n");
  EXPECT_EQ(debugLines[1], "[getFreeHeapMemory] Getting free heap memory.\n");
  EXPECT_TRUE(debugLines[2].rfind("[getFreeHeapMemory] heapstatus=", 0) == 0);
  EXPECT_TRUE(debugLines[3].rfind("[getFreeHeapMemory] Number of blocks visited: ", 0) == 0);
}

TEST_F(DebugOutputTest, CheckedMallocTakesTheSameFailurePath) {
  // 2^61 is 2305843009213693952, and adding 1234 gives the number expected below. Cut to 32 bits
  // it would print as 1234.
  volatile size_t size = (size_t(1) << 61) + 1234;
  EXPECT_THROW(checkedMalloc(size), char*);
  EXPECT_EQ(debugLines.at(0), "[operator new] failed (size is 2305843009213695186)\n");
  void* p = checkedMalloc(16);
  EXPECT_NE(p, nullptr);
  std::free(p);
}

}  // namespace
