// The sample scene hostsky.json through tesk-render against its twin on the
// renderer's own sun and sky: TeskSky following a TeskSun node of the host
// scene paints the environment the renderer's TexSky paints following a
// SunLight of the same direction, scaled by pi/1500 (the host's
// photometric scale without an exposure control), sun disc included.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TUtils;

namespace {

const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
const std::string hostScene = std::string(TESK_SOURCE_DIR) + "/scenes/hostsky.json";

}  // namespace

TEST(TeskSkyRender, AgreesWithTheRenderersSkyPixelByPixel) {
  TempFolder dir;
  const std::string host = dir.write(
      "host.json", editedText(hostScene, {{"\"out/hostsky.png\"", "\"" + dir.file("host.exr") + "\""}}));
  ASSERT_FALSE(host.empty());
  // The twin: the same view and sun, the renderer's sun light and sky, the
  // exposure scaled by pi/1500 (0.008 pi / 1500) so that both pictures map alike.
  const std::string twin = dir.write("twin.json", R"({"render": {"width": 160, "height": 80, "samples": 4, "seed": 1,
      "output": ")" + dir.file("twin.exr") + R"(",
      "camera": {"position": [0, 0, 0], "target": [1, 0.05, 0.3], "up": [0, 0, 1], "fov": 100}},
    "plugins": [
      {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}},
      {"type": "SettingsColorMapping", "name": "mapping", "params": {"exposure": [1.675516e-05, 1.675516e-05, 1.675516e-05]}},
      {"type": "SunLight", "name": "sun", "params": {"transform": {"matrix": [[-0.173648, 0.984808, 0.0],
        [-0.336824, -0.059391, 0.939692], [0.925417, 0.163176, 0.342020]], "offset": [0, 0, 0]},
        "up_vector": [0, 0, 1], "size_multiplier": 4, "turbidity": 4}},
      {"type": "TexSky", "name": "sky", "params": {"sun": "@sun"}},
      {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "bg_tex": "@sky"}}]})");
  for (const std::string& scene : {host, twin}) {
    const RunResult r = runRender(plugins + scene);
    ASSERT_EQ(r.exitCode, 0) << scene << "\n" << r.errors;
  }
  const Image a = readImage(dir.file("host.exr")), b = readImage(dir.file("twin.exr"));
  ASSERT_EQ(a.width, 160);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  double brightest = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      for (int c = 0; c < 3; c++) {
        const double got = a.pixel(x, y)[c], want = b.pixel(x, y)[c];
        brightest = std::max(brightest, want);
        ASSERT_NEAR(got, want, 1e-4 * std::abs(want) + 1e-9) << "pixel " << x << ", " << y << " channel " << c;
      }
  // The disc is in the picture: far brighter than the sky around it.
  const double zenithish = b.pixel(80, 0)[1];
  EXPECT_GT(brightest, 100 * zenithish);
}
