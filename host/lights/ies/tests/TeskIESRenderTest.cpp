// The IES light at render time through tesk-render: the host light as a
// HostLight over a white diffuse floor 2 below (nadir on the light's -z),
// black environment, seen straight down, read back from the EXR, beside the
// renderer's own LightIES in the same scene. The nadir pixel against
// LightIES and against the file's candela worked here; a floor facing away;
// the soft shadow of a disc under a rectangular luminous shape; 1 and 8
// threads; the samplers' road; a scene naming a light the libraries lack.
#include "lights/framework/tests/LightScene.h"
#include "platform/testing/IESNadirCandela.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

// The host's physical scale without a tone operator: a candela value lights
// as (candela x pi / 1500) in the renderer's units.
constexpr double kPhysicalScale = 1500;

std::string iesFile(int n) { return std::string(TESK_DATA_DIR) + "/ies/" + std::to_string(n) + ".ies"; }

// "name=value" texts as the "set" list.
std::string setList(const std::vector<std::string>& sets) {
  std::string s;
  for (const std::string& a : sets) s += (s.empty() ? "\"" : ", \"") + a + "\"";
  return "[" + s + "]";
}

LightScene hostScene(const std::string& file, const std::vector<std::string>& extra = {}) {
  LightScene s;
  s.lightType = "HostLight";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 2;
  // No shadow bias: the floor's points stay where LightIES lights them.
  std::vector<std::string> sets = {"ies_file=" + file, "shadow_bias=0"};
  sets.insert(sets.end(), extra.begin(), extra.end());
  s.lightParams = R"(, "library": "teskieslight2011.so", "class": "TeskIES", "set": )" + setList(sets);
  s.samples = 1;
  return s;
}

// LightIES with the units that make its candela light as the host light's.
LightScene rendererScene(const std::string& file, const std::string& params = "") {
  LightScene s;
  s.lightType = "LightIES";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 2;
  s.lightParams = R"(, "ies_file": ")" + file + "\"" + params;
  s.settings = R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": )" +
               num(pi / kPhysicalScale) + R"(, "meters_scale": 1}})";
  s.samples = 1;
  return s;
}

double middle(const Image& image) { return image.pixel(image.width / 2, image.height / 2)[0]; }

double sum(const Image& image) {
  double total = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) total += image.pixel(x, y)[0];
  return total;
}

TEST(TeskIESRender, NadirPixelIsLightIESsAndTheFilesCandela) {
  TESK_REQUIRE_TEST_DATA();
  for (int n = 1; n <= 5; n++) {
    SCOPED_TRACE(iesFile(n));
    const double candela = iesNadirCandela(iesFile(n));
    ASSERT_GT(candela, 0);
    Image host, own;
    std::string errors;
    // A new file sets `power` to its flux: the file's own candela values.
    ASSERT_TRUE(render(hostScene(iesFile(n)), host, errors)) << errors;
    ASSERT_TRUE(render(rendererScene(iesFile(n)), own, errors)) << errors;
    // Light colour candela x pi / 1500 (1 m units), on a white diffuse floor
    // 2 m below: over 2^2 and over pi.
    const double expected = candela * pi / kPhysicalScale / 4 / pi;
    EXPECT_NEAR(middle(host), expected, 0.005 * expected);
    EXPECT_NEAR(middle(host), middle(own), 0.005 * middle(own));
  }
}

TEST(TeskIESRender, PowerScalesAndAFloorFacingAwayGetsNothing) {
  TESK_REQUIRE_TEST_DATA();
  Image plain, doubled, away;
  std::string errors;
  ASSERT_TRUE(render(hostScene(iesFile(3)), plain, errors)) << errors;
  const double lumens3 = 13359.57;  // 3.ies, measured independently
  ASSERT_TRUE(render(hostScene(iesFile(3), {"power=" + num(2 * lumens3)}), doubled, errors)) << errors;
  EXPECT_NEAR(middle(doubled), 2 * middle(plain), 0.005 * 2 * middle(plain));
  // Under the floor, its nadir turned up towards the floor's back.
  LightScene under = hostScene(iesFile(3));
  under.light[2] = -2;
  under.lightMatrix = "[[1, 0, 0], [0, -1, 0], [0, 0, -1]]";
  ASSERT_TRUE(render(under, away, errors)) << errors;
  EXPECT_EQ(sum(away), 0);
}

TEST(TeskIESRender, OffOrBlackGivesBlack) {
  TESK_REQUIRE_TEST_DATA();
  const std::vector<std::string> cases[] = {{"enabled=0"}, {"color=0,0,0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(hostScene(iesFile(1), c), image, errors)) << errors;
    EXPECT_EQ(sum(image), 0);
  }
}

TEST(TeskIESRender, ShapePenumbraMatchesLightIESAndThreadsAgree) {
  TESK_REQUIRE_TEST_DATA();
  // A 0.6 m x 0.6 m rectangle 2 m above the floor, a disc of radius 0.5 at 1 m between.
  const std::string occluder = discParams(0.5, 1.0, 48);
  LightScene host = hostScene(iesFile(1), {"use_light_shape=2", "override_shape=1", "shape=1", "width=0.6",
                                            "length=0.6", "shape_subdivs=8"});
  host.occluder = occluder;
  host.size = 25;
  LightScene own = rendererScene(iesFile(1), R"(, "soft_shadows": true, "shadowSubdivs": 8, "ies_light_shape": 1,
      "ies_light_width": 0.6, "ies_light_length": 0.6)");
  own.occluder = occluder;
  own.size = 25;
  Image a, b, one;
  std::string errors;
  ASSERT_TRUE(render(host, a, errors, 8)) << errors;
  ASSERT_TRUE(render(own, b, errors)) << errors;
  ASSERT_TRUE(render(host, one, errors, 1)) << errors;
  // The umbra is dark, the penumbra between, the open floor lit; as LightIES.
  EXPECT_LT(middle(a), 0.2 * a.pixel(0, a.height / 2)[0]);
  EXPECT_NEAR(sum(a), sum(b), 0.02 * sum(b));
  // Row by row, across the umbra and the penumbra.
  for (int y = 0; y < a.height; y++) {
    SCOPED_TRACE("row " + std::to_string(y));
    double p = 0, q = 0;
    for (int x = 0; x < a.width; x++) p += a.pixel(x, y)[0], q += b.pixel(x, y)[0];
    EXPECT_NEAR(p, q, 0.02 * q);
  }
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      for (int k = 0; k < 3; k++) ASSERT_EQ(a.pixel(x, y)[k], one.pixel(x, y)[k]) << x << " " << y;
}

TEST(TeskIESRender, TheSamplersRoadLightsAsIlluminate) {
  TESK_REQUIRE_TEST_DATA();
  Image direct, sampled;
  std::string errors;
  LightScene s = hostScene(iesFile(2));
  ASSERT_TRUE(render(s, direct, errors)) << errors;
  s.samplers = true;
  ASSERT_TRUE(render(s, sampled, errors, 8)) << errors;
  EXPECT_NEAR(middle(sampled), middle(direct), 1e-4 * middle(direct));
  EXPECT_NEAR(sum(sampled), sum(direct), 1e-3 * sum(direct));
}

TEST(TeskIESRender, AnUnknownLibraryOrClassIsOneLineAndExit1) {
  struct Case {
    const char* label;
    std::string library, cls;
  };
  const Case cases[] = {{"library", "nosuchlight.so", "TeskIES"}, {"class", "teskieslight2011.so", "NoSuchLight"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "HostLight";
    s.lightParams = R"(, "library": ")" + c.library + R"(", "class": ")" + c.cls + "\"";
    MtlTempFolder dir;
    const std::string scene = dir.write("bad.json", sceneText(s));
    const ProgramRun run = runProgram("tesk-render", "-q -plugindir " + pluginDirs() + " -o " + dir.file("bad.png") + " " + scene);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("bad.json"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("plugin \"light\""), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
}

}  // namespace
