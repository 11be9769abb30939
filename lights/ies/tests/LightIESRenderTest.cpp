// The IES lights through tesk-render: a white diffuse plane 2 below a
// LightIES (nadir on its -z axis), black environment, seen straight down,
// read back from the EXR. The nadir pixel against the file's own first
// candela value (read here from the file's text), the image under power,
// colour, filter and units against the plain one, unreadable files rendering
// on with a uniform light, and the soft shadow of a disc under a disc-shaped
// luminous shape.
#include "lights/framework/tests/LightScene.h"
#include "platform/testing/IESNadirCandela.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

std::string iesFile(int n) { return std::string(TESK_DATA_DIR) + "/ies/" + std::to_string(n) + ".ies"; }

std::string units(double metersScale) {
  return R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1, "meters_scale": )" +
         num(metersScale) + "}}";
}

LightScene iesScene(const std::string& file, const std::string& params = "", double metersScale = 1) {
  LightScene s;
  s.lightType = "LightIES";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 2;
  s.lightParams = R"(, "ies_file": ")" + file + "\"" + params;
  s.settings = units(metersScale);
  s.samples = 1;
  return s;
}

double middle(const Image& image, int channel = 0) { return image.pixel(image.width / 2, image.height / 2)[channel]; }

TEST(LightIESRender, NadirPixelIsTheCandelaValueOver4Pi) {
  TESK_REQUIRE_TEST_DATA();
  for (int n = 1; n <= 5; n++) {
    SCOPED_TRACE(iesFile(n));
    const double candela = iesNadirCandela(iesFile(n));
    ASSERT_GT(candela, 0);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(iesScene(iesFile(n)), image, errors)) << errors;
    EXPECT_EQ(errors.find("IES"), std::string::npos) << errors;
    const double expected = candela / (4 * pi);
    EXPECT_NEAR(middle(image), expected, 0.005 * expected);
  }
}

TEST(LightIESRender, PowerColourFilterAndUnitsScaleTheImage) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  // 1000 lm (one lamp) with 500 cd straight down.
  const std::string thousand = dir.write(
      "thousand.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n500 300 100\n");
  struct Case {
    const char* label;
    std::string file, params;
    double metersScale;
    bool wholeImage;   // every lit pixel, else the middle one
    double scale[3];   // of the plain image, per channel
    double tolerance;  // relative
  };
  const double lumens3 = 13359.57;  // 3.ies, measured independently
  const Case cases[] = {
      {"power 1000", iesFile(3), R"(, "power": 1000)", 1, true, {1000 / lumens3, 1000 / lumens3, 1000 / lumens3}, 0.005},
      {"power 2000 on a 1000 lm profile", thousand, R"(, "power": 2000)", 1, true, {2, 2, 2}, 1e-4},
      {"color (2, 2, 2) is (1, 1, 1)", thousand, R"(, "color": [2, 2, 2])", 1, true, {1, 1, 1}, 1e-5},
      {"filter_color (1, 0, 0) lights red only", thousand, R"(, "filter_color": [1, 0, 0])", 1, true, {1, 0, 0}, 1e-5},
      {"meters_scale 0.01 multiplies by 10^4", thousand, "", 0.01, false, {1e4, 1e4, 1e4}, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image plain, scaled;
    std::string errors;
    ASSERT_TRUE(render(iesScene(c.file), plain, errors)) << errors;
    ASSERT_TRUE(render(iesScene(c.file, c.params, c.metersScale), scaled, errors)) << errors;
    // One ratio for the whole image: that of the middle pixel, then every
    // pixel against it.
    const double ratio = middle(scaled) / middle(plain);
    EXPECT_NEAR(ratio, c.scale[0], c.tolerance * c.scale[0]);
    for (int y = 0; y < plain.height; y++)
      for (int x = 0; x < plain.width; x++) {
        if (!c.wholeImage && (x != plain.width / 2 || y != plain.height / 2)) continue;
        const float* p = plain.pixel(x, y);
        const float* q = scaled.pixel(x, y);
        for (int k = 0; k < 3; k++) {
          const double expected = p[k] * ratio * (c.scale[k] / c.scale[0]);
          ASSERT_NEAR(q[k], expected, 1e-5 * expected + 1e-9) << "pixel " << x << " " << y << " channel " << k;
        }
      }
  }
}

TEST(LightIESRender, UnreadableFilesRenderOnWithAUniformLight) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string file, message;
  };
  const std::string zero = dir.write("zero.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 0 1 1 2 0 0 0\n1 1 50\n");
  const std::string word =
      dir.write("word.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n500 lamp 100\n");
  const Case cases[] = {
      {"a count of 0", zero, "Error in IES profile format \"" + zero + "\""},
      {"a word in the table", word, "Error in IES profile format \"" + word + "\""},
      {"a missing file", dir.file("missing.ies"), "Cannot open IES profile \"" + dir.file("missing.ies") + "\""},
      // Files that are no regular file: a FIFO would block the read, a device never ends.
      {"a FIFO", dir.file("pipe.ies"),
       "LightIES \"light\": parameter \"ies_file\": Cannot open IES profile \"" + dir.file("pipe.ies") + "\": not a regular file\n"},
      {"an endless device", "/dev/zero",
       "LightIES \"light\": parameter \"ies_file\": Cannot open IES profile \"/dev/zero\": not a regular file\n"},
      {"a folder", dir.path.string(),
       "LightIES \"light\": parameter \"ies_file\": Cannot open IES profile \"" + dir.path.string() + "\": not a regular file\n"},
  };
  ASSERT_EQ(mkfifo(dir.file("pipe.ies").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = iesScene(c.file);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const size_t at = errors.find(c.message);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(c.message, at + 1), std::string::npos) << "said once: " << errors;
    // The empty profile answers 1 in every direction.
    double worst = 0;
    for (int y = 0; y < imageSize; y++)
      for (int x = 0; x < imageSize; x++) {
        const double expected = irradiance(s.light, planePoint(x, y), 1, 2);
        worst = std::max(worst, std::fabs(image.pixel(x, y)[0] - expected) / expected);
      }
    EXPECT_LT(worst, 0.005);
  }
}

TEST(LightIESRender, DiscShapeCastsTheDiscOccludersPenumbra) {
  // The luminous shape is a disc of diameter 0.5 (radius R = 0.25) at height
  // H; an opaque disc of radius a at height h0 hides the share
  // (a H / (h0 R))^2 of it from the point under it.
  TempFolder dir;
  const std::string thousand = dir.write(
      "thousand.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n500 300 100\n");
  const double H = 3, R = 0.25, a = 0.1, h0 = 1.5;
  const double share = (a * H / (h0 * R)) * (a * H / (h0 * R));
  struct Case {
    const char* label;
    std::string params;
    double fraction, tolerance;
  };
  const Case cases[] = {
      {"soft shadows from the disc", R"(, "soft_shadows": true, "ies_light_shape": 2, "ies_light_diameter": 0.5, "shadowSubdivs": 8)",
       1 - share, 0.02},
      {"soft shadows off: black", R"(, "ies_light_shape": 2, "ies_light_diameter": 0.5)", 0, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene lit = iesScene(thousand, c.params);
    lit.light[2] = float(H);
    lit.samples = 16;
    lit.camera[0] = 4;
    lit.camera[2] = 2;
    LightScene shadowed = lit;
    shadowed.occluder = discParams(a, h0);
    Image open, covered;
    std::string errors;
    ASSERT_TRUE(render(lit, open, errors)) << errors;
    ASSERT_TRUE(render(shadowed, covered, errors)) << errors;
    ASSERT_GT(middle(open), 0);
    EXPECT_NEAR(middle(covered) / middle(open), c.fraction, c.tolerance);
  }
}

}  // namespace
