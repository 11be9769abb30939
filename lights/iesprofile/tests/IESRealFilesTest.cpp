// The five real luminaires of the shared data: they load without a message,
// their integrated flux matches the lumens an independent photometric tool
// measured, their table values are the file's numbers times the multiplier,
// and their beams, which reach the horizon, analyse to wide cones.
#include "lights/iesprofile/tests/IESFixture.h"
#include "platform/testing/TestData.h"

#include <numbers>

namespace TUtils {
namespace {

TEST(IESRealFilesTest, LoadAndMatchTheMeasuredLumens) {
  TESK_REQUIRE_TEST_DATA();
  struct Case {
    int file;
    double lumens;         // measured independently
    int nV, nH, shape, units;
    float nadirCandela;    // the file's first value x candela multiplier (ballast 1)
  } cases[] = {
      {1, 9217.18, 74, 12, 1, 1, 0},
      {2, 5834.2, 73, 22, 0, 1, 0},
      {3, 13359.57, 37, 25, 1, 2, 4895.584f * 1.0043784f},
      {4, 5821.76, 73, 9, 0, 1, 0},
      {5, 753.8, 37, 5, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(iesDataPath(c.file));
    IESProfile p;
    ErrorReport* r = p.load(iesDataPath(c.file).c_str());
    EXPECT_EQ(r, nullptr) << (r ? r->message : "");
    if (r) r->release();
    ASSERT_TRUE(p.hasCandelas());
    EXPECT_EQ(p.photometricType, 1);
    EXPECT_EQ(p.nV, c.nV);
    EXPECT_EQ(p.nH, c.nH);
    EXPECT_EQ(p.shape, c.shape);
    EXPECT_EQ(p.units, c.units);
    EXPECT_NEAR(p.getTotalFlux(), c.lumens, 0.005 * c.lumens);
    if (c.nadirCandela > 0) {
      EXPECT_FLOAT_EQ(p.candela(0, 0), c.nadirCandela);
      // Straight down, every mode answers the nadir value.
      for (int mode : {iesLowerSample, iesBilinear, iesSmooth})
        EXPECT_NEAR(p.getIntensity(Vector(0, 0, -1), mode, false) * std::numbers::pi_v<float>, c.nadirCandela,
                    1e-3f * c.nadirCandela);
    }
    float ratio = 0, floor = 0;
    EXPECT_GE(p.analyseBeam(0.002f, ratio, floor), 2.8f);
  }
}

}  // namespace
}  // namespace TUtils
