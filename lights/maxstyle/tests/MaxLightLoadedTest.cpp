// The host-style lights as the scene finds them: made from the loaded
// tesk_TexMax, each check of MaxLightChecks.h that the linked classes pass
// (photons, real-time records, the culling interface, the omni's UVW
// generator) run on the library's own descriptors.
#include "lights/maxstyle/tests/MaxLightChecks.h"

#include <memory>

using namespace TUtils;

namespace {

using namespace MaxLightChecks;

struct LoadedMaxLights {
  static auto spot() { return std::make_unique<LoadedLight>("LightSpotMax", "tesk_TexMax"); }
  static auto direct() { return std::make_unique<LoadedLight>("LightDirectMax", "tesk_TexMax"); }
  static auto omni() { return std::make_unique<LoadedLight>("LightOmniMax", "tesk_TexMax"); }
};

TEST(MaxLightLoaded, RectangularConeIsUniformInSolidAngle) {
  rectangularConeIsUniformInSolidAngle<LoadedMaxLights>();
}

TEST(MaxLightLoaded, ParallelOriginsAreUniformOverTheSection) {
  parallelOriginsAreUniformOverTheSection<LoadedMaxLights>();
}

TEST(MaxLightLoaded, PhotonTimesFollowTheShutterEfficiency) { photonTimesFollowTheShutterEfficiency<LoadedMaxLights>(); }

TEST(MaxLightLoaded, SpotPhotonsStayInsideTheBeam) { spotPhotonsStayInsideTheBeam<LoadedMaxLights>(); }

TEST(MaxLightLoaded, OmniRecords) { omniRecords<LoadedMaxLights>(); }

TEST(MaxLightLoaded, SpotAndDirectRecordsAndCulling) { spotAndDirectRecordsAndCulling<LoadedMaxLights>(); }

TEST(MaxLightLoaded, OmniAnswersItsUVWGenerator) {
  omniAnswersItsUVWGeneratorAndProjectsThroughTheLightFrame<LoadedMaxLights>();
}

}  // namespace
