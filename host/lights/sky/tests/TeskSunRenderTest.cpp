// The sun at render time through tesk-render: TeskSun as a HostLight with a
// target node over a white diffuse floor, seen straight down, read back from
// the EXR, beside the renderer's own SunLight with the same parameters and
// direction at photometric scale 1: the host sun is that light times pi/1500
// (the physical-scale flag, no tone operator). A disabled sun renders black;
// the samplers' road with 8 threads lights as illuminate.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TUtils::LightSceneTest;
using TUtils::Image;

constexpr double kPhysicalScale = 1500;

struct Sun {
  const char* label;
  std::string matrix;  // columns; the third points at the sun
  std::vector<std::string> sets;       // the host sun's block
  std::string own;                     // SunLight's same parameters (leading comma)
};

std::string setList(const std::vector<std::string>& sets) {
  std::string s;
  for (const std::string& a : sets) s += (s.empty() ? "\"" : ", \"") + a + "\"";
  return "[" + s + "]";
}

const char* kTarget = R"(, "target_transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]})";

LightScene hostSun(const Sun& sun) {
  LightScene s = patchView(LightScene());
  s.lightType = "HostLight";
  s.lightMatrix = sun.matrix;
  s.light[0] = s.light[1] = 0;
  s.light[2] = 100;
  std::vector<std::string> sets = {"shadow_bias=0", "shadow_subdivs=4"};
  sets.insert(sets.end(), sun.sets.begin(), sun.sets.end());
  s.lightParams = R"(, "library": "tesksky2011.so", "class": "TeskSun", "set": )" + setList(sets) + kTarget;
  s.samples = 1;
  return s;
}

LightScene ownSun(const Sun& sun) {
  LightScene s = hostSun(sun);
  s.lightType = "SunLight";
  s.lightParams = R"(, "shadow_subdivs": 4)" + sun.own + kTarget;
  s.settings = R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}})";
  return s;
}

const Sun kTilted{"tilted sun", "[[0.707107, 0.0, -0.707107], [-0.454519, 0.766044, -0.454519], [0.541675, 0.642788, 0.541675]]",
                  {}, ""};
const Sun kHazy{"low hazy sun, filtered, twice the size",
                "[[0.5, 0.0, -0.866025], [0.0, 1.0, 0.0], [0.866025, 0.0, 0.5]]",
                {"turbidity=6", "size_multiplier=2", "filter_color=1,0.8,0.6", "intensity_multiplier=1.5"},
                R"(, "turbidity": 6, "size_multiplier": 2, "filter_color": [1, 0.8, 0.6], "intensity_multiplier": 1.5)"};

TEST(TeskSunRender, LightsTheFloorAsSunLightTimesPiOver1500) {
  for (const Sun& sun : {kTilted, kHazy}) {
    SCOPED_TRACE(sun.label);
    Image host, own;
    std::string errors;
    ASSERT_TRUE(render(hostSun(sun), host, errors)) << errors;
    ASSERT_TRUE(render(ownSun(sun), own, errors)) << errors;
    const double scale = pi / kPhysicalScale;
    for (int k = 0; k < 3; k++) {
      const double want = own.pixel(own.width / 2, own.height / 2)[k] * scale;
      ASSERT_GT(want, 0);
      EXPECT_NEAR(host.pixel(host.width / 2, host.height / 2)[k], want, 0.005 * want) << "channel " << k;
    }
    EXPECT_NEAR(patchMeanValue(host), patchMeanValue(own) * scale, 0.005 * patchMeanValue(own) * scale);
  }
}

TEST(TeskSunRender, ADisabledSunRendersBlack) {
  Sun off = kTilted;
  off.sets = {"enabled=0"};
  for (bool samplers : {false, true}) {
    SCOPED_TRACE(samplers ? "samplers" : "illuminate");
    LightScene s = hostSun(off);
    s.samplers = samplers;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    double total = 0;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) total += image.pixel(x, y)[0] + image.pixel(x, y)[1];
    EXPECT_EQ(total, 0);
  }
}

TEST(TeskSunRender, TheSamplersRoadWithEightThreadsLightsAsIlluminate) {
  LightScene s = hostSun(kTilted);
  Image direct, sampled;
  std::string errors;
  ASSERT_TRUE(render(s, direct, errors)) << errors;
  s.samplers = true;
  ASSERT_TRUE(render(s, sampled, errors, 8)) << errors;
  EXPECT_NEAR(patchMeanValue(sampled), patchMeanValue(direct), 2e-3 * patchMeanValue(direct));
}

}  // namespace
