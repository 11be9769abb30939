// Eight render threads give the image of one under a textured dome: the
// table is built on the thread manager's workers, and every thread samples
// it, takes samplers from its own pool and stamps its own table while its
// rays meet the dome's listed primitive.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

TEST(LightDomeRenderThreads, EightThreadsGiveTheOneThreadImageUnderATexturedDome) {
  for (const bool samplers : {false, true}) {
    SCOPED_TRACE(samplers ? "samplers" : "illuminate");
    LightScene s;
    s.lightType = "LightDome";
    s.light[0] = s.light[1] = s.light[2] = 0;
    s.lightParams = R"(, "dome_tex": "@cap", "use_dome_tex": true, "tex_resolution": 32, "dome_spherical": true)";
    s.occluder = discParams(0.5, 1.5);
    s.samplers = samplers;
    s.samples = 9;
    std::string text = sceneText(s);
    const size_t at = text.find(R"({"type": "LightDome")");
    text = text.substr(0, at) +
           R"({"type": "TestLightTex", "name": "cap", "params": {"mode": 3, "cap_dir": [0.3, 0, 1], "cap_angle": 0.7, "color_a": [3, 2, 1], "color_b": [0.2, 0.2, 0.3]}},
      )" + text.substr(at);
    Image one, eight;
    std::string errors;
    ASSERT_TRUE(renderText(text, one, errors, 1)) << errors;
    ASSERT_TRUE(renderText(text, eight, errors, 8)) << errors;
    EXPECT_EQ(differingValues(one, eight), 0);
  }
}

}  // namespace
