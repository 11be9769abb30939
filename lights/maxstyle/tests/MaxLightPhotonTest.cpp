// Photons and real-time records of the host-style lights, on the classes
// linked in: the rectangular cone's directions uniform in solid angle
// (chi-square against the gnomonic density, its solid angle against the
// closed form of a rectangular pyramid), the parallel beams' origins uniform
// on the disc and the rectangle, photon times under the tent law, the omni's
// records. The same checks run on the loaded library in MaxLightLoadedTest.
#include "lights/maxstyle/tests/MaxLightChecks.h"
#include "lights/maxstyle/tests/MaxLightRig.h"

using namespace TUtils;

namespace {

using namespace MaxLightChecks;

TEST(MaxLightPhotons, RectangularConeIsUniformInSolidAngle) {
  rectangularConeIsUniformInSolidAngle<LinkedMaxLights>([](auto& L, const RectangularSection& section) {
    EXPECT_NEAR(L.light->X, section.X, 1e-6 * section.X);
    EXPECT_NEAR(L.light->Y, section.Y, 1e-6 * section.Y);
    EXPECT_NEAR(L.light->omega, section.omega, 1e-5 * section.omega);
  });
}

TEST(MaxLightPhotons, ParallelOriginsAreUniformOverTheSection) {
  parallelOriginsAreUniformOverTheSection<LinkedMaxLights>();
}

TEST(MaxLightPhotons, TimesFollowTheShutterEfficiency) { photonTimesFollowTheShutterEfficiency<LinkedMaxLights>(); }

TEST(MaxLightRealTime, OmniRecords) { omniRecords<LinkedMaxLights>(); }

}  // namespace
