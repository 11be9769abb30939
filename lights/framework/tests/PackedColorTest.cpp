// The shared-exponent packing and its signed decoding as one pair: the
// mantissas are truncated to steps of 2^(e-7), m = f 2^e the largest
// magnitude (f in [0.5, 1)), so what comes back lies less than one step,
// at most 1/64 of the largest component, short of what went in.
#include "lights/framework/PackedColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TUtils;

namespace {

TEST(PackedColor, DecodingGivesBackThePackedColour) {
  struct Case {
    const char* label;
    float c[3];
  };
  const Case cases[] = {
      {"black", {0, 0, 0}},
      {"white", {1, 1, 1}},
      {"half", {0.5f, 0.5f, 0.5f}},
      {"a colour", {0.8f, 0.3f, 0.05f}},
      {"near 2^20", {1.1e6f, 3e5f, 7.5e5f}},
      {"near 2^-20", {9.5e-7f, 2e-7f, 6e-7f}},
      {"negative components", {-0.75f, 0.25f, -0.1f}},
      {"the largest negative", {0.2f, -3.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    uint8_t packed[4];
    packSharedExponent(k.c[0], k.c[1], k.c[2], packed);
    float back[3];
    unpackSignedSharedExponent(packed, back);
    const float largest = std::max({std::fabs(k.c[0]), std::fabs(k.c[1]), std::fabs(k.c[2])});
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(back[i], k.c[i], largest / 64) << i;
      EXPECT_LE(std::fabs(back[i]), std::fabs(k.c[i])) << i;  // toward zero
    }
  }
  // Exactly representable values come back exactly.
  uint8_t packed[4];
  float back[3];
  packSharedExponent(1, 0.5f, -0.25f, packed);
  unpackSignedSharedExponent(packed, back);
  EXPECT_EQ(back[0], 1.0f);
  EXPECT_EQ(back[1], 0.5f);
  EXPECT_EQ(back[2], -0.25f);
}

}  // namespace
