// The machines of the chooser's tests: the fake OpenCL driver (built into
// the test plug-in folder) described by a text the test gives, found by the
// machine's ICD loader through an .icd file in a folder of the test's own,
// with pocl's real CPU platform beside it when asked. The loader reads its
// drivers once per process, so each machine is used in a fresh process
// (IN_FRESH_PROCESS: a forked child whose checks fail the test).
#pragma once
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// The ICD loader and pocl keep their allocations until the process ends.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libpocl.so\nleak:libLLVM\nleak:libclang\nleak:libOpenCL.so\n";
}

namespace TUtils {

inline constexpr const char* kFakeDriver = TESK_TEST_PLUGIN_DIR "/libtesk_fakeopencl.so";

struct FakeMachine {
  TempFolder folder;

  explicit FakeMachine(const std::string& description, bool withPocl = false) {
    std::filesystem::create_directories(folder.path / "vendors");
    folder.write("vendors/fake.icd", std::string(kFakeDriver) + "\n");
    if (withPocl) {
      std::ifstream pocl("/etc/OpenCL/vendors/pocl.icd");
      std::stringstream text;
      text << pocl.rdbuf();
      folder.write("vendors/pocl.icd", text.str());
    }
    folder.write("machine.txt", description);
  }
  // Points this process's loader at the machine (before its first call).
  void use() const {
    setenv("OCL_ICD_VENDORS", folder.file("vendors").c_str(), 1);
    setenv("OCL_ICD_PLATFORM_SORT", "none", 1);  // the drivers' own order
    setenv("TESK_FAKE_OPENCL", folder.file("machine.txt").c_str(), 1);
  }
};

// What the code under test prints to standard output meanwhile.
class StdoutCapture {
public:
  explicit StdoutCapture(std::string file) : path(std::move(file)) {
    std::fflush(stdout);
    saved = dup(1);
    FILE* f = std::fopen(path.c_str(), "w");
    dup2(fileno(f), 1);
    std::fclose(f);
  }
  std::string finish() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::string path;
  int saved;
};

// The test's results so far (where a child's own begin).
inline int testPartsSoFar() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// The child's end: its failures since `firstPart` (which a child of a death
// test does not print) go to its standard error, which the test shows, and
// fail the test. With checkLeaks the leak checker runs at the exit (a leak
// fails the test too); without it (a child that ran GTK, whose libraries keep
// their memory to the end) the child ends at once.
inline void endFreshProcess(int firstPart, bool checkLeaks) {
  const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
  int status = 0;
  for (int i = firstPart; i < result.total_part_count(); i++) {
    const ::testing::TestPartResult& part = result.GetTestPartResult(i);
    if (!part.failed()) continue;
    std::fprintf(stderr, "%s:%d: Failure\n%s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                 part.message());
    status = 1;
  }
  std::fflush(nullptr);
  if (checkLeaks) std::exit(status);
  std::_Exit(status);
}

// Runs `body` as a fresh child's whole work (see endFreshProcess).
inline void runFreshChild(const std::function<void()>& body, bool checkLeaks) {
  const int firstPart = testPartsSoFar();
  body();
  endFreshProcess(firstPart, checkLeaks);
}

}  // namespace TUtils

// Runs the statements in a fresh child process; what they check there fails
// the test (an ASSERT ends the statements, not the child).
#define IN_FRESH_PROCESS(checkLeaks, ...) \
  EXPECT_EXIT(TUtils::runFreshChild([&]() __VA_ARGS__, checkLeaks), ::testing::ExitedWithCode(0), "")
