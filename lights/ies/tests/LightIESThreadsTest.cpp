// Eight render threads asking the IES light's beam at once: the analysis
// runs once and every thread sees its completed result.
#include "lights/ies/tests/IESLightTestSupport.h"
#include "platform/testing/TestData.h"

#include <thread>
#include <vector>

namespace TUtils {
namespace {

TEST(LightIESThreads, TheBeamIsAnalysedOnce) {
  TESK_REQUIRE_TEST_DATA();
  for (int round = 0; round < 4; round++) {
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    L.file(iesFile(1 + round));
    L.at(Vector(0, 0, 2));
    L.begin();
    std::vector<float> below(8), above(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
      threads.emplace_back([&, t] {
        below[t] = L.object().isInBeam(TracePoint(0.1 * t, 0, 0));
        above[t] = L.object().isInBeam(TracePoint(0, 0.1 * t, 9));
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(L.object().beam.runs, 1);
    for (int t = 0; t < 8; t++) {
      EXPECT_EQ(below[t], 1.0f);
      EXPECT_EQ(above[t], below[0] == 1.0f ? above[0] : above[t]);
    }
    // The real files light down to their horizon: wide cones.
    EXPECT_GE(L.object().beam.coneAngle, 2.8f);
  }
}

}  // namespace
}  // namespace TUtils
