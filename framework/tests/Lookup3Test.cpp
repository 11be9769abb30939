/*
 * Checks the hash against fixed results and checks that a string hashes the same wherever it
 * starts in memory.
 */
#include "framework/Lookup3.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TUtils;

namespace {

// The values published with the hash's own test driver.
TEST(Lookup3, MatchesPublishedValues) {
  EXPECT_EQ(hashlittle("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(hashlittle("", 0, 0xdeadbeef), 0xbd5b7ddeu);
  EXPECT_EQ(hashlittle("Four score and seven years ago", 30, 0), 0x17770551u);
  EXPECT_EQ(hashlittle("Four score and seven years ago", 30, 1), 0xcd628161u);
  EXPECT_EQ(hashString(nullptr), 0u);
  // Equals the 30-byte call with seed 0 above: the length excludes the terminator.
  EXPECT_EQ(hashString("Four score and seven years ago"), 0x17770551u);
}

TEST(Lookup3, AlignmentDoesNotChangeTheHash) {
  alignas(8) char buffer[64] = {};
  const char* text = "user attribute name of some length";
  uint32_t reference = hashString(text);
  // Offsets 1 to 7 cover every misaligned start within eight bytes.
  for (int offset = 1; offset < 8; offset++) {
    std::strcpy(buffer + offset, text);
    EXPECT_EQ(hashString(buffer + offset), reference);
  }
}

}  // namespace
