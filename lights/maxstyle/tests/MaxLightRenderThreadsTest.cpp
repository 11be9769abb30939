// Eight render threads on the sampler path give the image of one thread for
// the host-style lights, with soft shadows from a box and a sphere of a disc
// between the light and the plane.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

TEST(MaxLightRenderThreads, EightThreadsGiveTheOneThreadImage) {
  struct Case {
    const char* type;
    std::string params;
  };
  const Case cases[] = {
      {"LightOmniMax", R"(, "intensity": 9, "decay_type": 2, "shadowRadius": 0.6, "shadowRadius1": 0.4, "shadowRadius2": 0.2, "shadowSubdivs": 4)"},
      {"LightSpotMax", R"(, "intensity": 9, "fallsize": 1.5, "hotspot": 0.5, "shadowShape": 1, "shadowRadius": 0.5, "shadowSubdivs": 4)"},
      {"LightDirectMax", R"(, "intensity": 2, "fallsize": 2, "shape_type": 1, "shadowRadius": 0.3, "shadowRadius1": 0.3, "shadowSubdivs": 4)"},
      {"LightAmbientMax", R"(, "color": [0.3, 0.3, 0.3])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LightScene s;
    s.lightType = c.type;
    s.light[0] = s.light[1] = 0;
    s.light[2] = 3;
    s.lightParams = c.params;
    s.placed = std::string(c.type) != "LightAmbientMax";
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
