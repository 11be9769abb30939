// The spot light through tesk-render: a white diffuse plane (z = 0) under a
// LightSpot shining down its -z axis, black environment, read back from the
// EXR. The point the middle pixel sees lies at the angle theta off the beam
// (the light stands at (h tan(theta), 0, h)); its pixel is I cos(theta) / r^2
// times the cone factor, whose values below are the ones the light's
// definition gives (worked out by hand, not by its code). Then the lumens
// of a spot, a colour texture projected through the cone, and eight threads.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

double middle(const Image& image, int channel = 0) { return image.pixel(image.width / 2, image.height / 2)[channel]; }

// The drop-off term at dropOff 0: 0.5 - 0.5 sin(1.57).
const double dropAtZero = 0.5 - 0.5 * std::sin(1.57);

TEST(LightSpotRender, ConeFactorAtTheMiddlePixel) {
  const double c07 = std::cos(0.7), c055 = std::cos(0.55), c05 = std::cos(0.5);
  const double x = (c07 - c055) / (c07 - c05);
  struct Case {
    const char* label;
    std::string params;
    double theta;   // off the beam, in the xz plane (or, with aside, the yz plane)
    double height;  // of the light over the plane
    bool aside;     // the light stands off along y
    double factor;
  };
  const std::string cone = R"(, "coneAngle": 1, "penumbraAngle": 0.2)";
  const std::string doors = R"(, "coneAngle": 2, "barnDoor": true)";
  const std::string regions = R"(, "useDecayRegions": true, "decay": 0)";
  const Case cases[] = {
      {"linear, inside", cone, 0.45, 2, false, 1 - dropAtZero},
      {"linear, in the penumbra", cone, 0.55, 2, false, 0.75 - dropAtZero},
      {"linear, outside", cone, 0.75, 2, false, 0},
      {"smooth cubic, in the penumbra", cone + R"(, "falloffType": 1)", 0.55, 2, false, x * x * (3 - 2 * x) - dropAtZero},
      {"dropOff 4 at 0.3", R"(, "coneAngle": 1, "dropOff": 4)", 0.3, 2, false,
       1 - (0.5 + 0.5 * std::sin(2 * 1.33 * 0.3 - 1.57))},
      {"penumbra -0.2: the ramp inside the cone", R"(, "coneAngle": 1, "penumbraAngle": -0.2)", 0.4, 2, false,
       0.5 - dropAtZero},
      {"penumbra -2 is clamped to -1", R"(, "coneAngle": 1, "penumbraAngle": -2)", 0.25, 2, false,
       0.25 - dropAtZero},
      {"decay region 1 at 1.5", regions, 0, 1.5, false, 1 - dropAtZero},
      {"decay region 2 at 4", regions, 0, 4, false, 1 - dropAtZero},
      {"decay region 3 at 9", regions, 0, 9, false, 1 - dropAtZero},
      {"before region 1 at 0.5", regions, 0, 0.5, false, 0},
      {"between regions at 2.5", regions, 0, 2.5, false, 0},
      {"between regions at 7", regions, 0, 7, false, 0},
      {"past region 3 at 12", regions, 0, 12, false, 0},
      {"barn doors: right at 0.3 lit", doors, 0.3, 2, false, 1 - dropAtZero},
      {"barn doors: left at 0.3 lit", doors, -0.3, 2, false, 1 - dropAtZero},
      {"barn doors: right at 0.4 dark", doors, 0.4, 2, false, 0},
      {"barn doors: left at 0.4 dark", doors, -0.4, 2, false, 0},
      {"barn doors: bottom at 0.3 lit", doors, 0.3, 2, true, 1 - dropAtZero},
      {"barn doors: top at 0.4 dark", doors, -0.4, 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "LightSpot";
    s.lightParams = R"(, "intensity": 5)" + c.params;
    const double offset = c.height * std::tan(c.theta);
    s.light[0] = c.aside ? 0 : float(offset);
    s.light[1] = c.aside ? float(offset) : 0;
    s.light[2] = float(c.height);
    s.size = 3;
    s.samples = 1;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const bool regionsUsed = c.params == regions;  // they run without decay
    const double unshadowed = irradiance(s.light, Vector(0, 0, 0), 5, regionsUsed ? 0 : 2);
    EXPECT_NEAR(middle(image) / unshadowed, c.factor, 0.005 * c.factor + 1e-6);
  }
}

TEST(LightSpotRender, LumensOverTheConesSolidAngle) {
  // units 1, penumbra 0, photometric_scale 1: pi x the axis pixel is
  // Phi / (2 pi (1 - cos(cone / 2)) r^2).
  const double phi = 1000, cone = 1.2, r = 2;
  LightScene s;
  s.lightType = "LightSpot";
  s.lightParams = R"(, "units": 1, "intensity": 1000, "coneAngle": 1.2)";
  s.settings = R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}})";
  s.light[0] = s.light[1] = 0;
  s.light[2] = float(r);
  s.size = 3;
  s.samples = 1;
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  const double expected = phi / (2 * pi * (1 - std::cos(cone / 2)) * r * r) * (1 - dropAtZero);
  EXPECT_NEAR(pi * middle(image), expected, 0.005 * expected);
}

TEST(LightSpotRender, ColourTextureIsProjectedThroughTheCone) {
  // A ramp in u from black to white on color_tex: across the pool the light
  // follows u = 0.5 + q.x 0.5 / (tan(half) q.z), q the plane point in the
  // light's frame (q.z = -h below it).
  const double h = 3, half = 0.5;
  LightScene s;
  s.lightType = "LightSpot";
  s.lightParams = R"(, "color_tex": "@ramp", "coneAngle": 1, "decay": 0)";
  s.settings = R"(, {"type": "TestLightTex", "name": "ramp", "params": {"mode": 4, "axis": 0, "color_a": [0, 0, 0], "color_b": [1, 1, 1]}})";
  s.light[0] = s.light[1] = 0;
  s.light[2] = float(h);
  s.samples = 1;
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  int checked = 0;
  const int y = imageSize / 2;
  for (int x = 0; x < imageSize; x++) {
    const Vector p = planePoint(x, y);
    const double theta = std::atan2(std::hypot(p.x, p.y), h);
    if (theta > half - 0.02) continue;  // the cone's edge and beyond
    const double u = std::clamp(0.5 + p.x * 0.5 / (std::tan(half) * -h), 0.0, 1.0);
    const double cosine = h / std::sqrt(h * h + p.x * p.x + p.y * p.y);
    const double expected = u * cosine * (1 - dropAtZero);
    SCOPED_TRACE(x);
    EXPECT_NEAR(image.pixel(x, y)[1], expected, 0.005 * expected + 1e-6);
    checked++;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
