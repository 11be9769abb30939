// 8 render threads on the sampler path give the image of one thread, for
// each light library: soft shadows of a disc between the light and the plane
// (and the sphere light's own visible body, which the camera sees).
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

TEST(LightRenderThreads, EightThreadsOnTheSamplerPathGiveTheOneThreadImage) {
  struct Case {
    const char* type;
    std::string params;
  };
  const Case cases[] = {
      {"LightOmni", R"(, "intensity": 9, "shadowRadius": 0.6, "shadowSubdivs": 4)"},
      {"LightSpot", R"(, "intensity": 9, "coneAngle": 1.5, "penumbraAngle": 0.3, "barnDoor": true, "shadowRadius": 0.6, "shadowSubdivs": 4)"},
      {"LightDirect", R"(, "intensity": 2, "beamRadius": 2, "shadowRadius": 0.3, "shadowSubdivs": 4)"},
      {"MayaLightDirect", R"(, "intensity": 2, "shadowRadius": 0.2, "shadowSubdivs": 4)"},
      {"LightSphere", R"(, "intensity": 4, "radius": 0.6, "subdivs": 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LightScene s;
    s.lightType = c.type;
    s.light[0] = s.light[1] = 0;
    s.light[2] = 3;
    s.lightParams = c.params;
    s.occluder = discParams(0.5, 1.5);
    s.samplers = true;
    s.samples = 16;
    Image one, eight;
    std::string errors;
    ASSERT_TRUE(render(s, one, errors, 1)) << errors;
    ASSERT_TRUE(render(s, eight, errors, 8)) << errors;
    EXPECT_EQ(differingValues(one, eight), 0);
  }
}

}  // namespace
