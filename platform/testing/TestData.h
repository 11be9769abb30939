// The shared test data (real meshes) lives in ../shared/data beside the
// project. A checkout without it skips the tests that read it, and says where
// it looked, instead of failing every one of them on a missing file.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline bool teskTestDataAvailable() {
  std::error_code ec;
  return std::filesystem::is_directory(std::string(TESK_DATA_DIR) + "/meshes", ec);
}

// The first statement of a test that reads the shared data.
#define TESK_REQUIRE_TEST_DATA()                                                   \
  do {                                                                             \
    if (!teskTestDataAvailable()) GTEST_SKIP() << "no shared test data in " TESK_DATA_DIR; \
  } while (0)
