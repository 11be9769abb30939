// The sun at render time through tesk-render: TeskSun as a HostLight with a
// target node over a white diffuse floor, seen straight down, read back from
// the EXR, beside the renderer's own SunLight with the same parameters and
// direction at photometric scale 1: the host sun is that light times pi/1500
// (the physical-scale flag, no tone operator). A disabled sun renders black;
// the samplers' road with 8 threads lights as illuminate. The sample scene
// hostsun.json (the host sun with the host sky) against its twin on SunLight
// and TexSky: no 16 x 16 block of the difference outside the noise.
#include "lights/framework/tests/LightScene.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace TUtils::LightSceneTest;
using TUtils::Image;
using TUtils::TempFolder;
using TUtils::editedText;
using TUtils::RunResult;
using TUtils::runRender;
using TUtils::readImage;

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

TEST(TeskSunRender, TheSampleSceneIsTheRenderersSunAndSkyWithinTheNoise) {
  TempFolder dir;
  const std::string scene = std::string(TESK_SOURCE_DIR) + "/scenes/hostsun.json";
  // At half the size and samples: the blocks still see the ball, the box, their shadows and the sky.
  const std::pair<std::string, std::string> smaller{R"("width": 192, "height": 128, "samples": 8)",
                                                    R"("width": 96, "height": 64, "samples": 4)"};
  const std::string host = dir.write("hostsun.json", editedText(scene, {smaller, {"\"out/hostsun.png\"", "\"" + dir.file("host.exr") + "\""},
                                                                       {"\"sphere.obj\"", "\"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\""}}));
  // The twin: SunLight and TexSky of the same sun at photometric scale 1,
  // the exposure times pi/1500 so that both pictures map alike.
  const std::string twin = dir.write(
      "twin.json",
      editedText(scene,
                 {smaller, {"\"out/hostsun.png\"", "\"" + dir.file("twin.exr") + "\""},
                  {"\"sphere.obj\"", "\"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\""},
                  {"[0.016, 0.016, 0.016]", "[3.3510322e-05, 3.3510322e-05, 3.3510322e-05]"},
                  {R"({"type": "SettingsColorMapping")",
                   R"({"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}}, {"type": "SettingsColorMapping")"},
                  {R"("library": "tesksky2011.so", "class": "TeskSun", "set": ["shadow_bias=0.001", "shadow_subdivs=4"],)",
                   R"("shadowBias": 0.001, "shadow_subdivs": 4, "up_vector": [0, 0, 1],)"},
                  {R"({"type": "HostLight", "name": "sun")", R"({"type": "SunLight", "name": "sun")"},
                  {R"({"type": "HostTexmap", "name": "sky", "params": {"library": "tesksky2011.so", "class": "TeskSky"}})",
                   R"({"type": "TexSky", "name": "sky", "params": {"sun": "@sun"}})"}}));
  ASSERT_FALSE(host.empty());
  ASSERT_FALSE(twin.empty());
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
  for (const std::string& file : {host, twin}) {
    const RunResult r = runRender(plugins + file);
    ASSERT_EQ(r.exitCode, 0) << file << "\n" << r.errors;
  }
  const Image a = readImage(dir.file("host.exr")), b = readImage(dir.file("twin.exr"));
  ASSERT_EQ(a.width, 96);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  constexpr int block = 16;
  double lit = 0;
  for (int by = 0; by + block <= a.height; by += block)
    for (int bx = 0; bx + block <= a.width; bx += block)
      for (int k = 0; k < 3; k++) {
        double sum = 0, sumSq = 0, level = 0;
        for (int y = by; y < by + block; y++)
          for (int x = bx; x < bx + block; x++) {
            const double d = a.pixel(x, y)[k] - b.pixel(x, y)[k];
            sum += d, sumSq += d * d, level += b.pixel(x, y)[k];
          }
        constexpr int n = block * block;
        const double mean = sum / n, sd = std::sqrt(std::max(0.0, sumSq / n - mean * mean));
        lit += level;
        // Four standard errors of the block's mean, and a thousandth of its level.
        EXPECT_LE(std::abs(mean), 4 * sd / block + 1e-3 * level / n)
            << "block at " << bx << ", " << by << " channel " << k;
      }
  EXPECT_GT(lit, 0);
}

}  // namespace
