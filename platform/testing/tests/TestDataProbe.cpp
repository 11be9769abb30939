// A test that reads the shared data, for testdata_tests to run.
#include "platform/testing/TestData.h"

TEST(Probe, NeedsSharedData) {
  TESK_REQUIRE_TEST_DATA();
  SUCCEED();
}
