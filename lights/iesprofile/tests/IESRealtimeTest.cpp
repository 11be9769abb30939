// The profile's words of the real-time record, read back at the caller's
// offset.
#include "lights/iesprofile/tests/IESFixture.h"

#include <cstring>

namespace TUtils {
namespace {

TEST(IESRealtimeTest, ProfileWordsAtTheOffset) {
  IESFixture f;
  f.vertical = {0, 45, 90, 135, 180};
  f.horizontal = {0, 90, 180};
  f.width = 0.4f;
  f.length = 0.2f;
  f.fill([](float h, float v) { return 1 + h + v; });
  IESProfile p;
  loadFixture(p, f);
  for (int offset : {37, 79}) {  // after the light's own words for one and three motion samples
    SCOPED_TRACE(offset);
    float* data = nullptr;
    int bytes = 0;
    p.writeRealtimeData(data, bytes, offset);
    ASSERT_NE(data, nullptr);
    const int nH = 3, nV = 5, nLH = 30, nLV = 30;
    EXPECT_EQ(bytes, int(sizeof(float)) * (offset + 23 + nH + nV + nH * nV + nLH + nLV));
    const float* w = data + offset;
    const float expected[23] = {1, nH, nV, float(offset + 23), float(offset + 23 + nH), float(offset + 23 + nH + nV),
                                23, 1, 0, 0, 0, 1, 180, float(offset + 23 + nH + nV + nH * nV),
                                float(offset + 23 + nH + nV + nH * nV + nLH), nLH, nLV, 1, 1, 0.2f, 0.4f, 0, 2};
    for (int k = 0; k < 23; k++) EXPECT_EQ(w[k], expected[k]) << "word " << k;
    EXPECT_EQ(data[offset + 23 + 1], 90);                       // second horizontal angle
    EXPECT_EQ(data[offset + 23 + nH + 4], 180);                 // last vertical angle
    EXPECT_EQ(data[offset + 23 + nH + nV + 1 * nV + 2], 181);   // C[h 90, v 90]
    const float* lookupH = data + offset + 23 + nH + nV + nH * nV;
    EXPECT_EQ(lookupH[0], 0);    // 0 degrees
    EXPECT_EQ(lookupH[8], 1);    // 96 degrees
    EXPECT_EQ(lookupH[15], 2);   // 180 degrees
    EXPECT_EQ(lookupH[29], 2);   // 348 degrees, beyond the table
    const float* lookupV = lookupH + nLH;
    EXPECT_EQ(lookupV[7], 0);    // 42 degrees
    EXPECT_EQ(lookupV[8], 1);    // 48 degrees
    operator delete(data);
  }
}

TEST(IESRealtimeTest, EmptyProfileWritesOnlyItsHeader) {
  IESProfile p;
  float* data = nullptr;
  int bytes = 0;
  p.writeRealtimeData(data, bytes, 16);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(bytes, int(sizeof(float)) * (16 + 23 + 30 + 30));
  EXPECT_EQ(data[16 + 0], 2);   // type B, the empty profile's
  EXPECT_EQ(data[16 + 17], 0);  // no candela table
  operator delete(data);
}

}  // namespace
}  // namespace TUtils
