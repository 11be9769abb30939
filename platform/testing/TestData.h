// The shared test data (real meshes) lives in ../shared/data beside the
// project. A checkout without it skips the tests that read it, and says where
// it looked, instead of failing every one of them on a missing file. In a CI
// run (the environment variable CI set, other than to "false" or "0") the
// data must be there: a missing folder fails each such test with a message
// that names it, so a broken checkout cannot pass by skipping.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

inline bool teskTestDataAvailable() {
  std::error_code ec;
  return std::filesystem::is_directory(std::string(TESK_DATA_DIR) + "/meshes", ec);
}

inline bool teskRunningInCI() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

// The first statement of a test that reads the shared data.
#define TESK_REQUIRE_TEST_DATA()                                                                        \
  do {                                                                                                  \
    if (!teskTestDataAvailable()) {                                                                     \
      if (teskRunningInCI())                                                                            \
        GTEST_FAIL() << "the shared test data is missing: no folder " TESK_DATA_DIR "/meshes (CI is set, " \
                        "so a test that needs it fails instead of skipping)";                           \
      GTEST_SKIP() << "no shared test data in " TESK_DATA_DIR;                                          \
    }                                                                                                   \
  } while (0)
